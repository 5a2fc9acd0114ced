#pragma once

#include <QPointer>
#include <QTableView>

// The favourites list: rows chosen whole, as a list of records behaves. A
// table rather than a tree because a tree lays out and keeps a record per
// row, which for a hundred thousand favourites costs megabytes and
// milliseconds at every start; a table keeps nothing per row.
class TFavouritesView : public QTableView
{
    Q_OBJECT

public:
    explicit TFavouritesView(QWidget* aParent = nullptr);

    void setModel(QAbstractItemModel* aModel) override;
    void keyboardSearch(const QString& aSearch) override;

protected:
    QModelIndex moveCursor(CursorAction aAction, Qt::KeyboardModifiers aModifiers) override;
    bool event(QEvent* aEvent) override;

private:
    // Every row as high as the first, as the list's rows all look alike.
    void UpdateRowHeight();

    // The model, known here before the table takes it.
    QPointer<QAbstractItemModel> FModel;
    QList<QMetaObject::Connection> FModelConnections;
};
