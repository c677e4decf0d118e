// The rows as shown: reading them, focusing one, deleting a row's record, and expanding or collapsing every group.
#include "grid/datagrid_p.h"

#include <QMessageBox>
#include <QScrollBar>

namespace tavrin::grid
{

int DataGrid::rowCount() const
{
    return d->model->rowCount();
}

bool DataGrid::isGroupRow(int row) const
{
    return d->model->isGroup(d->shownIndex(row));
}

QString DataGrid::cellText(int row, int column) const
{
    const QModelIndex index = d->shownIndex(row);
    if (!index.isValid() || d->model->isGroup(index) || column < 0 || column >= columnCount())
        return {};
    return d->model->cellText(d->model->slotOf(index), column);
}

QString DataGrid::groupRowText(int row) const
{
    const QModelIndex index = d->shownIndex(row);
    return d->model->isGroup(index) ? d->model->groupText(index) : QString();
}

bool DataGrid::isRowExpanded(int row) const
{
    const QModelIndex index = d->shownIndex(row);
    return d->model->isExpanded(index);
}

void DataGrid::setRowExpanded(int row, bool expanded)
{
    const QModelIndex index = d->shownIndex(row);
    d->model->setExpanded(index, expanded);
}

int DataGrid::focusedRow() const
{
    const QModelIndex current = d->view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DataGrid::setFocusedRow(int row)
{
    const QModelIndex index = d->shownIndex(row);
    if (index.isValid())
        d->view->selectionModel()->setCurrentIndex(index,
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int DataGrid::topRow() const
{
    d->view->layoutNow();
    const QModelIndex top = d->view->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void DataGrid::deleteFocusedRecord()
{
    const QModelIndex index = d->view->currentIndex();
    store::Table* table = d->table();
    if (!index.isValid() || d->model->isGroup(index) || !table || table->state() != store::TableState::Browse ||
        table->recordCount() == 0)
        return;
    const std::size_t slot = d->model->slotOf(index);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    if (box.exec() != QMessageBox::Ok || !table->isLive(slot))
        return;
    table->deleteRecord(slot);
}

void DataGrid::deleteRecordAt(int row)
{
    const QModelIndex index = d->shownIndex(row);
    store::Table* table = d->table();
    if (!index.isValid() || d->model->isGroup(index) || !table || table->state() != store::TableState::Browse)
        return;
    table->deleteRecord(d->model->slotOf(index));
}

// ---- expand / collapse all

void DataGrid::fullExpand()
{
    if (d->model->rowCount() == 0)
        return;
    GridView* view = d->view;
    GridModel* model = d->model;
    view->layoutNow();
    const GridModel::Place top = model->placeOf(view->indexAt(QPoint(1, 1)));
    const GridModel::Place focused = model->placeOf(view->currentIndex());
    view->setUpdatesEnabled(false);
    // One reset: the view lays the rows out once, on the next pass.
    if (model->groupLevels() > 0)
        model->setAllExpanded(true);
    view->layoutNow();
    d->focus(model->indexOfPlace(focused), false);
    const QModelIndex topIndex = model->indexOfPlace(top);
    if (topIndex.isValid())
        view->scrollTo(topIndex, QAbstractItemView::PositionAtTop);
    view->setUpdatesEnabled(true);
}

void DataGrid::fullCollapse()
{
    if (d->model->rowCount() == 0)
        return;
    GridView* view = d->view;
    GridModel* model = d->model;
    // A focused row inside a group ends on the top-level group that holds it.
    const GridModel::Place focused = model->placeOf(view->currentIndex());
    view->setUpdatesEnabled(false);
    if (model->groupLevels() > 0)
        model->setAllExpanded(false);
    view->layoutNow();
    d->focus(model->indexOfPlace(focused), false);
    view->verticalScrollBar()->setValue(0);
    view->setUpdatesEnabled(true);
}

} // namespace tavrin::grid
