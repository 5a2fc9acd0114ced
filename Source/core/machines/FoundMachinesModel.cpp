#include "core/machines/FoundMachinesModel.h"

#include "platform/text/Catalog.h"
#include "platform/text/AsciiText.h"
#include "platform/system/Log.h"
#include "platform/files/TextFile.h"
#include "core/machines/MachineProbe.h"

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sys/socket.h>
#endif

void TFoundMachinesModel::AddMachine(const TFoundMachine& aMachine)
{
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
    if (aList)
        for (qsizetype i = 0; i < aList->Count(); ++i)
            FFavouriteByMac.insert(NormalizedMac((*aList)[i].MAC()), (*aList)[i].Name());
    if (!FMachines.isEmpty())
        emit dataChanged(index(0, ColFavourite), index(int(FMachines.size()) - 1, ColFavourite));
}

QString TFoundMachinesModel::FavouriteName(int aRow) const
{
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
    if (!checkIndex(aIndex, CheckIndexOption::IndexIsValid))
        return {};
    const TFoundMachine& machine = FMachines[aIndex.row()];
    if (aRole == SortRole && aIndex.column() == ColAddress) {
        QByteArray key(17, '\0');
        key[0] = machine.Family == AF_INET ? 0 : 1;
        ::inet_pton(machine.Family, machine.Address.toLatin1().constData(), key.data() + 1);
        return key;
    }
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

QString FavouriteOfMac(const TRouzelFavouriteList* aList, const QString& aMac)
{
    if (aList)
        for (qsizetype i = 0; i < aList->Count(); ++i)
            if (NormalizedMac((*aList)[i].MAC()) == NormalizedMac(aMac))
                return (*aList)[i].Name();
    return QString();
}

std::vector<std::unique_ptr<TRouzelFavouriteItem>>
FavouritesForMachines(const QList<TFoundMachine>& aMachines, const std::function<bool(const QString&)>& aTaken,
                      const std::function<QString(const QString& aMac)>& aFavouriteOf, QStringList* aSkipped)
{
    std::vector<std::unique_ptr<TRouzelFavouriteItem>> favourites;
    QStringList given;
    QHash<QString, QString> givenByMac; // normalized MAC -> name given in this list
    const auto taken = [&](const QString& aName) {
        for (const QString& name : given)
            if (SameTextAscii(name, aName))
                return true;
        return aTaken && aTaken(aName);
    };
    for (const TFoundMachine& machine : aMachines) {
        // One machine, one favourite: a second one of the same MAC would only
        // be a second name for it.
        QString favourite = givenByMac.value(NormalizedMac(machine.Mac));
        if (favourite.isNull() && aFavouriteOf)
            favourite = aFavouriteOf(machine.Mac);
        if (!favourite.isNull()) {
            if (aSkipped)
                aSkipped->append(QStringLiteral("%1 (%2)").arg(machine.Address, favourite));
            continue;
        }
        QString base = machine.Name.section(u'.', 0, 0);
        if (base.isEmpty())
            base = machine.Address;
        QString name = base;
        for (int n = 2; taken(name); ++n)
            name = QStringLiteral("%1 (%2)").arg(base).arg(n);
        auto item = std::make_unique<TRouzelFavouriteItem>(name);
        item->SetMAC(machine.Mac);
        item->SetAddress(machine.Address);
        given.append(name);
        givenByMac.insert(NormalizedMac(machine.Mac), name);
        favourites.push_back(std::move(item));
    }
    return favourites;
}

TScanJob::TScanJob(QObject* aParent) : QObject(aParent)
{
    qRegisterMetaType<TFoundMachine>();
}

TScanJob::~TScanJob()
{
    Cancel();
    if (FThread)
        FThread->wait();
}

bool TScanJob::Running() const
{
    return FThread && FThread->isRunning();
}

void TScanJob::Cancel()
{
    if (FScan)
        FScan->Cancel();
}

void TScanJob::Start(const QList<TScanNetwork>& aNetworks)
{
    if (Running())
        return;
    if (FThread)
        FThread->wait();
    FScan = std::make_unique<TNetworkScan>();
    FScan->Makers = &FMakers;
    // Emitted from the scan's thread; the connections queue them to ours.
    FScan->Found = [this](const TFoundMachine& aMachine) { emit MachineFound(aMachine); };
    FScan->Progress = [this](qint64 aDone, qint64 aTotal) { emit Progress(aDone, aTotal); };
    TNetworkScan* scan = FScan.get();
    FThread.reset(QThread::create([this, scan, aNetworks] {
        // Megabytes of makers: read here, not on the window's thread. Only
        // this thread touches the table while a scan runs.
        if (!FMakersRead) {
            FMakersRead = true;
            try {
                FMakers.Load();
            } catch (const EFileException& e) {
                // The scan goes on without makers.
                qCWarning(RouzelLog).noquote() << e.Message();
            }
        }
        for (const TFoundMachine& machine : scan->Run(aNetworks))
            emit MachineFound(machine); // now with their names
    }));
    connect(FThread.get(), &QThread::finished, this, &TScanJob::Finished);
    FThread->start();
}
