#include "gui/widgets/FavouritesView.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <utility>

TFavouritesView::TFavouritesView(QWidget* aParent) : QTableView(aParent)
{
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setVerticalScrollMode(ScrollPerItem);
    // Tab leaves the list, as it leaves any other control, and typing
    // looks for a name rather than starting to edit one.
    setTabKeyNavigation(false);
    setEditTriggers(DoubleClicked | EditKeyPressed);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
}

void TFavouritesView::setModel(QAbstractItemModel* aModel)
{
    // The same model again changes nothing, as for any view.
    if (aModel == model())
        return;
    // Our own connections only: the table drops its own in setModel.
    for (const QMetaObject::Connection& connection : std::exchange(FModelConnections, {}))
        disconnect(connection);
    // Before the table's own connections, so that the height is set before
    // the rows are laid out, not afterwards row by row.
    if (aModel) {
        FModelConnections = {
            connect(aModel, &QAbstractItemModel::modelReset, this, &TFavouritesView::UpdateRowHeight),
            connect(aModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int aFirst) {
                if (aFirst == 0)
                    UpdateRowHeight();
            })};
    }
    FModel = aModel;
    UpdateRowHeight();
    QTableView::setModel(aModel);
}

void TFavouritesView::UpdateRowHeight()
{
    // As a view sizes a row: the tallest of the first row's cells.
    if (!FModel || FModel->rowCount(rootIndex()) == 0)
        return;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    for (int column = 0; column < FModel->columnCount(rootIndex()); ++column) {
        const QModelIndex index = FModel->index(0, column, rootIndex());
        height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    if (height > 0 && height != verticalHeader()->defaultSectionSize())
        verticalHeader()->setDefaultSectionSize(height);
}

bool TFavouritesView::event(QEvent* aEvent)
{
    const bool result = QTableView::event(aEvent);
    if (aEvent->type() == QEvent::FontChange || aEvent->type() == QEvent::StyleChange ||
        aEvent->type() == QEvent::Polish)
        UpdateRowHeight();
    return result;
}

QModelIndex TFavouritesView::moveCursor(CursorAction aAction, Qt::KeyboardModifiers aModifiers)
{
    const QModelIndex current = currentIndex();
    switch (aAction) {
    case MoveHome:
    case MoveEnd: {
        // The first or the last favourite, with or without Ctrl.
        const int rows = model() ? model()->rowCount(rootIndex()) : 0;
        if (rows == 0)
            return QModelIndex();
        return model()->index(aAction == MoveHome ? 0 : rows - 1, current.isValid() ? current.column() : 0,
                              rootIndex());
    }
    case MoveLeft:
    case MoveRight:
        // A row is chosen whole: sideways only scrolls what does not fit.
        horizontalScrollBar()->triggerAction(aAction == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                 : QAbstractSlider::SliderSingleStepAdd);
        return current;
    default:
        return QTableView::moveCursor(aAction, aModifiers);
    }
}

void TFavouritesView::keyboardSearch(const QString& aSearch)
{
    // Typing finds a favourite by its name, whichever cell of its row was clicked.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0), QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(aSearch);
}
