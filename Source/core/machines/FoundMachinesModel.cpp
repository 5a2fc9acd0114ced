/*
 * Holds the machines a scan reports, in the order they arrive, with one row per address, and
 * serves them to a view. The favourite column is not stored in the rows: it is looked up by MAC in
 * a hash that SetFavourites rebuilds, so the two can change independently. SetFavourites must be
 * called again after the favourites change.
 */
#include "core/machines/FoundMachinesModel.h"

#include "core/machines/MachineProbe.h"
#include "platform/text/Catalog.h"

void TFoundMachinesModel::AddMachine(const TFoundMachine& aMachine)
{
    // The address identifies a row, so a machine reported twice updates its row instead of adding
    // another.
    for (int row = 0; row < FMachines.size(); ++row) {
        if (FMachines[row].Address != aMachine.Address)
            continue;
        TFoundMachine& known = FMachines[row];
        known.Mac = aMachine.Mac;
        // A later report without a name or maker keeps what an earlier one had.
        if (!aMachine.Name.isEmpty())
            known.Name = aMachine.Name;
        if (!aMachine.Maker.isEmpty())
            known.Maker = aMachine.Maker;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
        return;
    }
    // The new row's number is the size before the append, and views must hear of it first.
    const int row = int(FMachines.size());
    beginInsertRows(QModelIndex(), row, row);
    FMachines.append(aMachine);
    endInsertRows();
}

void TFoundMachinesModel::Clear()
{
    beginResetModel();
    FMachines.clear();
    endResetModel();
}

void TFoundMachinesModel::SetFavourites(const TRouzelFavouriteList* aList)
{
    FFavouriteByMac.clear();
    // If several favourites share a MAC, the last one in the list gives the name, as insert
    // replaces the earlier entry.
    if (aList)
        for (qsizetype i = 0; i < aList->Count(); ++i)
            FFavouriteByMac.insert(NormalizedMac((*aList)[i].MAC()), (*aList)[i].Name());
    if (!FMachines.isEmpty())
        emit dataChanged(index(0, ColFavourite), index(int(FMachines.size()) - 1, ColFavourite));
}

QString TFoundMachinesModel::FavouriteName(int aRow) const
{
    // The keys are normalized and the machine's MAC is looked up as it stands, so it must be in
    // that same form to match.
    const auto it = FFavouriteByMac.constFind(FMachines[aRow].Mac);
    return it == FFavouriteByMac.constEnd() ? QString() : *it;
}

int TFoundMachinesModel::rowCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : int(FMachines.size());
}

int TFoundMachinesModel::columnCount(const QModelIndex& aParent) const
{
    return aParent.isValid() ? 0 : ColumnCount;
}

QVariant TFoundMachinesModel::data(const QModelIndex& aIndex, int aRole) const
{
    // Turns away invalid and out-of-range indexes before the row is used on the list.
    if (!checkIndex(aIndex, CheckIndexOption::IndexIsValid))
        return {};
    const TFoundMachine& machine = FMachines[aIndex.row()];
    if (aRole == SortRole && aIndex.column() == ColAddress)
        return AddressSortKey(machine);
    if (aRole != Qt::DisplayRole && aRole != SortRole && aRole != Qt::ToolTipRole)
        return {};
    switch (aIndex.column()) {
    case ColAddress:
        return machine.Address;
    case ColMac:
        return machine.Mac;
    case ColName:
        return machine.Name;
    case ColMaker:
        return machine.Maker;
    case ColFavourite:
        return FavouriteName(aIndex.row());
    default:
        return {};
    }
}

QVariant TFoundMachinesModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return {};
    switch (aSection) {
    case ColAddress:
        return gettext(QStringLiteral("Address"));
    case ColMac:
        return gettext(QStringLiteral("MAC address"));
    case ColName:
        return gettext(QStringLiteral("Name"));
    case ColMaker:
        return gettext(QStringLiteral("Maker"));
    case ColFavourite:
        return gettext(QStringLiteral("Favourite"));
    default:
        return {};
    }
}
