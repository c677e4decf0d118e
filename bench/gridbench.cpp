/*
 * Drives the main window's grid through timed steps for the bench, each ended by a phase mark.
 * openGrid is the shared first step: it restarts the caller's clock, then builds columns, sets the
 * key field and best-fits them. gridPhases then sorts and deletes; groupPhases groups, expands,
 * collapses and sorts. Columns are found by field name.
 */
#include "bench/gridbench.h"

#include <QApplication>

#include <string>

#include "grid/datagridtestaccess.h"
#include "runtime/failure.h"
#include "runtime/phases.h"
#include "viewer/uTavrinTestAccess.h"

namespace tavrin::bench
{

namespace
{

// Linear search by field name; a missing column throws Failure, which ends the whole run.
grid::GridColumn* columnNamed(grid::DataGrid* grid, const std::string& name)
{
    for (int i = 0; i < grid->columnCount(); ++i)
        if (grid->column(i)->fieldName() == name)
            return grid->column(i);
    throw Failure("no column " + name);
}

// The grid after a load, as an open leaves it: columns, key field (the rows come with it), best fit.
void openGrid(TfmTavrin& window, const std::function<void()>& restart)
{
    restart();
    inside(window).CreateColumns(inside(window).gridData);
    inside(window).gridData->setKeyField("ID");
    markPhase("grid-load");
    inside(window).BestFitColumns(inside(window).gridData);
    markPhase("best-fit");
}

} // namespace

void gridPhases(TfmTavrin& window, const std::function<void()>& restart)
{
    grid::DataGrid* grid = inside(window).gridData;
    grid::DataGridTestAccess access(*grid);
    openGrid(window, restart);
    access.clickHeader(columnNamed(grid, "Resource"), false);
    markPhase("sort-text");
    access.clickHeader(columnNamed(grid, "Due Date"), true);
    markPhase("sort-multi");
    // Deletes the middle row: with 10 rows, index 5.
    access.deleteRecordAt(access.rowCount() / 2);
    markPhase("delete");
}

void groupPhases(TfmTavrin& window, const std::function<void()>& restart, const std::vector<std::string>& groupBy)
{
    grid::DataGrid* grid = inside(window).gridData;
    grid::DataGridTestAccess access(*grid);
    openGrid(window, restart);
    // Restarts the clock so the group phase is timed from here.
    restart();
    // at(0) throws on an empty groupBy.
    access.dropColumnOnGroupPanel(columnNamed(grid, groupBy.at(0)), 0);
    markPhase("group");
    if (groupBy.size() > 1) {
        access.dropColumnOnGroupPanel(columnNamed(grid, groupBy[1]), 1);
        markPhase("group-2");
    }
    inside(window).miExpandAllClick();
    // Handles pending events so the expansion's queued work counts in this phase.
    QApplication::processEvents();
    markPhase("expand-all");
    inside(window).miCollapseAllClick();
    QApplication::processEvents();
    markPhase("collapse-all");
    inside(window).miExpandAllClick();
    QApplication::processEvents();
    // Restarts after the untimed re-expand, so only the sort is timed.
    restart();
    access.clickHeader(columnNamed(grid, "Quantity"), false);
    markPhase("sort-in-groups");
}

} // namespace tavrin::bench
