#pragma once

#include "core/machines/NetworkScan.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QAbstractTableModel>
#include <QHash>

// The machines a scan found, one row each, for the "Find on network" dialog.
// A machine whose MAC a favourite has shows that favourite's name.
class TFoundMachinesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum TColumn
    {
        ColAddress,
        ColMac,
        ColName,
        ColMaker,
        ColFavourite,
        ColumnCount
    };
    // A key that sorts addresses by number, IPv4 first.
    static constexpr int SortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // A new row, or the row of the same address brought up to date.
    void AddMachine(const TFoundMachine& aMachine);
    void Clear();
    // Marks the rows whose MAC one of aList's favourites has; null marks none.
    void SetFavourites(const TRouzelFavouriteList* aList);
    const TFoundMachine& Machine(int aRow) const { return FMachines[aRow]; }
    QString FavouriteName(int aRow) const;

    int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
    QList<TFoundMachine> FMachines;
    QHash<QString, QString> FFavouriteByMac; // normalized MAC -> name
};
