#pragma once

#include "core/machines/NetworkScan.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

Q_DECLARE_METATYPE(TFoundMachine)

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

// Favourites for the chosen machines: named after the host name (its first
// label), else the address; MAC and Address from the machine. A name that
// aTaken refuses, or one given to an earlier machine, gets " (2)", " (3)", ...
// A machine whose MAC is a favourite's already (aFavouriteOf names it) or
// an earlier machine's of the list is skipped, and named in aSkipped as
// "address (favourite)".
std::vector<std::unique_ptr<TRouzelFavouriteItem>>
FavouritesForMachines(const QList<TFoundMachine>& aMachines, const std::function<bool(const QString&)>& aTaken,
                      const std::function<QString(const QString& aMac)>& aFavouriteOf = {},
                      QStringList* aSkipped = nullptr);
// The name of aList's favourite with the MAC aMac in any notation, or a null string.
QString FavouriteOfMac(const TRouzelFavouriteList* aList, const QString& aMac);

// A scan on a thread of its own, reporting through queued signals.
class TScanJob : public QObject
{
    Q_OBJECT

public:
    explicit TScanJob(QObject* aParent = nullptr);
    // Cancels a running scan and waits for its thread.
    ~TScanJob() override;

    void Start(const QList<TScanNetwork>& aNetworks);
    void Cancel();
    bool Running() const;

signals:
    void MachineFound(const TFoundMachine& aMachine);
    void Progress(qint64 aDone, qint64 aTotal);
    void Finished();

private:
    std::unique_ptr<TNetworkScan> FScan;
    std::unique_ptr<QThread> FThread;
    TOuiTable FMakers;
    bool FMakersRead = false;
};
