#include "core/machines/NetworkScan.h"

#include "core/machines/ScanPace.h"
#include "platform/net/EmptyDatagram.h"
#include "platform/net/Resolver.h"
#include "platform/net/SocketAddress.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <memory>

QByteArray AddressSortKey(const TFoundMachine& aMachine)
{
    const TSocketAddress address = TSocketAddress::FromNumeric(aMachine.Address);
    QByteArray key(17, '\0');
    key[0] = address.IsIPv4() ? 0 : 1;
    const QByteArray bytes = address.Bytes();
    std::copy(bytes.cbegin(), bytes.cend(), key.begin() + 1);
    return key;
}

void SortByAddress(QList<TFoundMachine>& aMachines)
{
    std::stable_sort(aMachines.begin(), aMachines.end(), [](const TFoundMachine& a, const TFoundMachine& b) {
        return AddressSortKey(a) < AddressSortKey(b);
    });
}

QString PrintableHostName(const QString& aName)
{
    // A control character would break the one-line-per-machine output or
    // steer a terminal (U+009B is a CSI of its own).
    if (std::any_of(aName.cbegin(), aName.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QString();
    return aName;
}

void TNetworkScan::Take(const TNeighbour& aEntry, QHash<QString, TFoundMachine>& aSeen,
                        const QList<TScanNetwork>& aNetworks, TNameLookups& aNames)
{
    if (aEntry.Mac.isEmpty() || !NeighbourHasMachine(aEntry.State) || aSeen.contains(aEntry.Address))
        return;
    // Multicast groups have table entries too, with a group MAC, and the
    // loopback device's entries carry no hardware address: no machine.
    if ((aEntry.Mac.left(2).toUInt(nullptr, 16) & 1) || aEntry.Mac == u"00:00:00:00:00:00")
        return;
    if (const TSocketAddress numeric = TSocketAddress::FromNumeric(aEntry.Address); numeric.IsIPv4()) {
        const quint32 address = numeric.Ipv4();
        const bool ours = std::any_of(aNetworks.begin(), aNetworks.end(), [address](const TScanNetwork& n) {
            const quint32 mask = n.Prefix == 0 ? 0 : ~quint32(0) << (32 - n.Prefix);
            return (address & mask) == (n.Address & mask);
        });
        if (!ours)
            return;
    }
    TFoundMachine machine{aEntry.Address, aEntry.Mac, QString(), QString(), aEntry.Family};
    if (Makers)
        machine.Maker = Makers->Maker(aEntry.Mac);
    aSeen.insert(aEntry.Address, machine);
    aNames.Start(machine.Address);
    if (Found)
        Found(machine);
}

void TNetworkScan::Collect(QHash<QString, TFoundMachine>& aSeen, const QList<TScanNetwork>& aNetworks,
                           TNameLookups& aNames)
{
    QList<TNeighbour> table;
    try {
        table = ReadNeighbourTable();
    } catch (const ENeighbourTableException&) {
        return;
    }
    for (const TNeighbour& entry : table)
        Take(entry, aSeen, aNetworks, aNames);
}

QList<TFoundMachine> TNetworkScan::Run(const QList<TScanNetwork>& aNetworks)
{
    QHash<QString, TFoundMachine> seen;
    TNameLookups names(NameWaitMs);
#ifdef Q_OS_UNIX
    // Subscribed before the first packet, so no answer is missed.
    std::unique_ptr<TNeighbourEvents> events;
    try {
        events = std::make_unique<TNeighbourEvents>();
    } catch (const ENeighbourTableException&) {
    }
    QElapsedTimer clock;
    clock.start();
    qint64 lastLook = 0;
    // Until aDueUs: the news as it comes, or without any, a look at the whole
    // table every half second.
    const auto watchUntil = [&](qint64 aDueUs) {
        for (;;) {
            const qint64 now = clock.nsecsElapsed() / 1000;
            if (FCancelled)
                return;
            if (!events) {
                if (clock.elapsed() - lastLook >= 500) {
                    lastLook = clock.elapsed();
                    Collect(seen, aNetworks, names);
                }
                if (now >= aDueUs)
                    return;
                QThread::usleep(ulong(qMin<qint64>(aDueUs - now, 50000)));
                continue;
            }
            // Rounded up: a wait of 0 ms would spin until the moment comes.
            const int waitMs = now >= aDueUs ? 0 : int(qMin<qint64>((aDueUs - now + 999) / 1000, 50));
            for (const TNeighbour& entry : events->Read(waitMs))
                Take(entry, seen, aNetworks, names);
            if (events->TakeOverflow())
                Collect(seen, aNetworks, names);
            if (now >= aDueUs)
                return;
        }
    };
    if (!FCancelled)
        Collect(seen, aNetworks, names);

    qint64 total = 0;
    for (const TScanNetwork& network : aNetworks)
        total += qint64(network.Last) - qint64(network.First) + 1;
    {
        // Closed before the last answers are waited for.
        TEmptyDatagrams datagrams;
        TScanPace pace(AddressesPerSecond, WindowAddresses);
        qint64 done = 0;
        for (const TScanNetwork& network : aNetworks) {
            for (quint32 address = network.First; !FCancelled && address <= network.Last; ++address) {
                if (address != network.Address) {
                    watchUntil(pace.NextDue());
                    if (FCancelled)
                        break;
                    if (datagrams.Send(address))
                        ++FPacketsSent;
                    pace.Sent(clock.nsecsElapsed() / 1000);
                }
                ++done;
                if (Progress)
                    Progress(done, total);
                if (address == network.Last)
                    break; // the range may end at 255.255.255.255
            }
        }
    }
    watchUntil(clock.nsecsElapsed() / 1000 + qint64(SettleMs) * 1000);
#endif
    // A cancelled scan keeps what it had seen and reads nothing more.
    if (!FCancelled)
        Collect(seen, aNetworks, names);
    QList<TFoundMachine> machines = seen.values();
    if (!FCancelled) {
        const QHash<QString, QString> found = names.Wait(FCancelled);
        for (TFoundMachine& machine : machines)
            machine.Name = PrintableHostName(found.value(machine.Address));
    }
    SortByAddress(machines);
    return machines;
}
