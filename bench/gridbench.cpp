#include "bench/gridbench.h"

#include <QApplication>

#include <string>

#include "grid/datagrid.h"
#include "runtime/failure.h"
#include "runtime/phases.h"
#include "viewer/uTavrinTestAccess.h"

namespace tavrin::bench
{

namespace
{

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
    openGrid(window, restart);
    grid->clickHeader(columnNamed(grid, "Resource"), false);
    markPhase("sort-text");
    grid->clickHeader(columnNamed(grid, "Due Date"), true);
    markPhase("sort-multi");
    grid->deleteRecordAt(grid->rowCount() / 2);
    markPhase("delete");
}

void groupPhases(TfmTavrin& window, const std::function<void()>& restart, const std::vector<std::string>& groupBy)
{
    grid::DataGrid* grid = inside(window).gridData;
    openGrid(window, restart);
    restart();
    grid->dropColumnOnGroupPanel(columnNamed(grid, groupBy.at(0)), 0);
    markPhase("group");
    if (groupBy.size() > 1) {
        grid->dropColumnOnGroupPanel(columnNamed(grid, groupBy[1]), 1);
        markPhase("group-2");
    }
    inside(window).miExpandAllClick();
    QApplication::processEvents();
    markPhase("expand-all");
    inside(window).miCollapseAllClick();
    QApplication::processEvents();
    markPhase("collapse-all");
    inside(window).miExpandAllClick();
    QApplication::processEvents();
    restart();
    grid->clickHeader(columnNamed(grid, "Quantity"), false);
    markPhase("sort-in-groups");
}

} // namespace tavrin::bench
