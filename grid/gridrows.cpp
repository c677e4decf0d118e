// The rows as shown: deleting the focused row's record, and expanding or collapsing every group.
#include "grid/datagrid_p.h"

#include <QMessageBox>
#include <QScrollBar>

namespace tavrin::grid
{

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
