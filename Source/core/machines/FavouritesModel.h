#pragma once

#include "platform/text/TimeText.h"
#include "core/machines/MachineStates.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QStringList>
#include <functional>
#include <vector>

// The favourites as rows of five columns: name, MAC, the two flags as "True"
// or "False", and the schedule in the long time format. Rows stand in the
// order the user's locale sorts the names, case-sensitively: a list out of
// that order is sorted on collation keys made once per favourite, and a
// change finds its row by a binary search. The model does not own the favourites: the
// session tells it of every change, after the change is saved, and the model
// announces just the rows it touches.
class TFavouritesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        ColumnName,
        ColumnMac,
        ColumnSendOnStart,
        ColumnSendOnSchedule,
        ColumnSchedule,
        ColumnCount
    };

    // Asked to give aItem the name aName; raises when that is refused.
    using TRenameHandler = std::function<void(const TRouzelFavouriteItem& aItem, const QString& aName)>;

    explicit TFavouritesModel(QObject* aParent = nullptr);
    ~TFavouritesModel() override;

    // Shows every favourite of aList (nullptr: none) anew.
    void SetList(const TRouzelFavouriteList* aList);
    void SetRenameHandler(TRenameHandler aHandler) { FRenameHandler = std::move(aHandler); }
    // The machines' states for the name column: the picture aDecoration
    // makes of a state, and a tooltip, whose text is also every cell's
    // accessible description. Only favourites with an address show one;
    // without states (nullptr) none does.
    using TDecoration = std::function<QVariant(TFavouriteState)>;
    void SetStates(const TMachineStates* aStates, TDecoration aDecoration);
    // The column captions, in the window's language.
    void SetHeaderTexts(const QStringList& aTexts);

    TRouzelFavouriteItem* Favourite(int aRow) const;
    TRouzelFavouriteItem* Favourite(const QModelIndex& aIndex) const { return Favourite(aIndex.row()); }
    int RowOf(const TRouzelFavouriteItem* aItem) const;
    // The row of the favourite named exactly aName, or -1.
    int RowOfName(const QString& aName) const;

    // Groups: with a group set, only its favourites (compared without case)
    // are rows; an empty name shows every favourite.
    void SetGroupFilter(const QString& aGroup);
    const QString& GroupFilter() const { return FGroupFilter; }
    bool Shows(const TRouzelFavouriteItem& aItem) const;

    // What the session reports, each after the list has changed.
    void Inserted(TRouzelFavouriteItem* aItem);
    // Before aItem is freed; it must still be alive.
    void Removed(const TRouzelFavouriteItem* aItem);
    void Changed(TRouzelFavouriteItem* aItem);

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    // Column 0 only: renames the favourite through the rename handler.
    bool setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole = Qt::EditRole) override;

private:
    struct TRow
    {
        TRouzelFavouriteItem* Item;
    };

    // Where aItem belongs among the rows.
    int InsertionPoint(const TRouzelFavouriteItem* aItem) const;
    bool Before(const TRow& a, const TRow& b) const;
    QString ScheduleText(TTime aValue) const;
    QVariant StateData(const TRouzelFavouriteItem& aItem, int aRole) const;

    QCollator FCollator;
    std::vector<TRow> FRows;
    QStringList FHeaders;
    TRenameHandler FRenameHandler;
    const TMachineStates* FStates = nullptr;
    TDecoration FDecoration;
    QMetaObject::Connection FStatesConnection;
    TLongTimeFormat FTimeFormat;
    // Few distinct times stand in a list, so each is formatted once.
    mutable QHash<qint32, QString> FTimeTexts;
    const TRouzelFavouriteList* FList = nullptr;
    QString FGroupFilter;
};
