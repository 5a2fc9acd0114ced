/*
 * Finds the machines of IPv4 networks by sending each address an empty datagram and seeing which
 * neighbours the kernel then resolves. On Unix, Run carries one TRun through subscribing, a first
 * read of the table, the paced sending, a settling time and a last read. Kernel events and table
 * reads both end in Take, which filters, drops repeats, starts the name look-up and reports the
 * machine. The wait for a packet's turn is also when news is taken in, so answers turn up while
 * sending goes on.
 */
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

// One scan's state, handed from step to step of Run.
struct TNetworkScan::TRun
{
    TRun(const QList<TScanNetwork>& aNetworks, int aNameWaitMs) : Networks(aNetworks), Names(aNameWaitMs) {}
    // Microseconds since Clock started, the scale that the due times of TScanPace and WatchUntil
    // are compared on.
    qint64 NowUs() const { return Clock.nsecsElapsed() / 1000; }

    const QList<TScanNetwork>& Networks;
    QHash<QString, TFoundMachine> Seen;
    TNameLookups Names;
    // The kernel's news of the table; none: the table is read every half second.
    std::unique_ptr<TNeighbourEvents> Events;
    QElapsedTimer Clock;
    qint64 LastLook = 0;
};

namespace {

// Both ends count, so .1 to .254 gives 254; 64 bits, since the whole IPv4 range has 2^32
// addresses.
qint64 AddressCount(const QList<TScanNetwork>& aNetworks)
{
    qint64 total = 0;
    for (const TScanNetwork& network : aNetworks)
        total += qint64(network.Last) - qint64(network.First) + 1;
    return total;
}

} // namespace

// An entry turned away is not put in Seen, so an address unresolved now can still be taken from
// later news.
void TNetworkScan::Take(const TNeighbour& aEntry, TRun& aRun)
{
    if (aEntry.Mac.isEmpty() || !NeighbourHasMachine(aEntry.State) || aRun.Seen.contains(aEntry.Address))
        return;
    // Multicast groups have table entries too, with a group MAC, and the
    // loopback device's entries carry no hardware address: no machine.
    if ((aEntry.Mac.left(2).toUInt(nullptr, 16) & 1) || aEntry.Mac == u"00:00:00:00:00:00")
        return;
    if (const TSocketAddress numeric = TSocketAddress::FromNumeric(aEntry.Address); numeric.IsIPv4()) {
        const quint32 address = numeric.Ipv4();
        const bool ours = std::any_of(aRun.Networks.begin(), aRun.Networks.end(), [address](const TScanNetwork& n) {
            // Prefix 0 is apart because shifting 32 bits by 32 is undefined. A /22 shifts by 10,
            // giving the mask 0xFFFFFC00.
            const quint32 mask = n.Prefix == 0 ? 0 : ~quint32(0) << (32 - n.Prefix);
            return (address & mask) == (n.Address & mask);
        });
        if (!ours)
            return;
    }
    TFoundMachine machine{aEntry.Address, aEntry.Mac, QString(), QString(), aEntry.Family};
    if (Makers)
        machine.Maker = Makers->Maker(aEntry.Mac);
    aRun.Seen.insert(aEntry.Address, machine);
    // Started now, so the look-ups run during the scan and Named has less left to wait for.
    aRun.Names.Start(machine.Address);
    if (Found)
        Found(machine);
}

void TNetworkScan::Collect(TRun& aRun)
{
    QList<TNeighbour> table;
    try {
        table = ReadNeighbourTable();
    } catch (const ENeighbourTableException&) {
        return;
    }
    for (const TNeighbour& entry : table)
        Take(entry, aRun);
}

QList<TFoundMachine> TNetworkScan::Run(const QList<TScanNetwork>& aNetworks)
{
    TRun run(aNetworks, NameWaitMs);
#ifdef Q_OS_UNIX
    // Subscribed before the table is read: a change in between may come both ways, and Seen drops
    // the repeat.
    Subscribe(run);
    run.Clock.start();
    if (!FCancelled)
        Collect(run);
    SendToEveryAddress(run);
    WatchUntil(run, run.NowUs() + qint64(SettleMs) * 1000);
#endif
    // A cancelled scan keeps what it had seen and reads nothing more.
    if (!FCancelled)
        Collect(run);
    return Named(run);
}

#ifdef Q_OS_UNIX

void TNetworkScan::Subscribe(TRun& aRun)
{
    // Without a subscription Events stays null, and WatchUntil falls back to reading the table.
    try {
        aRun.Events = std::make_unique<TNeighbourEvents>();
    } catch (const ENeighbourTableException&) {
    }
}

// Takes news at least once even if aDueUs has passed, unless cancelled, so a scan behind its pace
// still empties the event queue.
void TNetworkScan::WatchUntil(TRun& aRun, qint64 aDueUs)
{
    for (;;) {
        const qint64 now = aRun.NowUs();
        if (FCancelled)
            return;
        if (aRun.Events)
            TakeNews(aRun, now, aDueUs);
        else
            LookAtTable(aRun);
        if (now >= aDueUs)
            return;
        if (!aRun.Events)
            QThread::usleep(ulong(qMin<qint64>(aDueUs - now, 50000)));
    }
}

// With 2500 µs left it waits 3 ms; the cap of 50 ms lets WatchUntil see a cancel soon.
void TNetworkScan::TakeNews(TRun& aRun, qint64 aNowUs, qint64 aDueUs)
{
    // Rounded up: a wait of 0 ms would spin until the moment comes.
    const int waitMs = aNowUs >= aDueUs ? 0 : int(qMin<qint64>((aDueUs - aNowUs + 999) / 1000, 50));
    for (const TNeighbour& entry : aRun.Events->Read(waitMs))
        Take(entry, aRun);
    // An overflow means events were lost, so the whole table is read to make up for them.
    if (aRun.Events->TakeOverflow())
        Collect(aRun);
}

void TNetworkScan::LookAtTable(TRun& aRun)
{
    if (aRun.Clock.elapsed() - aRun.LastLook < 500)
        return;
    aRun.LastLook = aRun.Clock.elapsed();
    Collect(aRun);
}

void TNetworkScan::SendToEveryAddress(TRun& aRun)
{
    const qint64 total = AddressCount(aRun.Networks);
    // Closed before the last answers are waited for.
    TEmptyDatagrams datagrams;
    TScanPace pace(AddressesPerSecond, WindowAddresses);
    qint64 done = 0;
    for (const TScanNetwork& network : aRun.Networks) {
        for (quint32 address = network.First; !FCancelled && address <= network.Last; ++address) {
            // The network's own address gets no packet but counts as done, so that done can reach
            // total.
            if (address != network.Address && !SendInTurn(aRun, datagrams, pace, address))
                break;
            ++done;
            if (Progress)
                Progress(done, total);
            if (address == network.Last)
                break; // the range may end at 255.255.255.255
        }
    }
}

bool TNetworkScan::SendInTurn(TRun& aRun, TEmptyDatagrams& aDatagrams, TScanPace& aPace, quint32 aAddress)
{
    WatchUntil(aRun, aPace.NextDue());
    if (FCancelled)
        return false;
    if (aDatagrams.Send(aAddress))
        ++FPacketsSent;
    // A failed send uses up its turn too; only FPacketsSent leaves it out.
    aPace.Sent(aRun.NowUs());
    return true;
}

#endif

QList<TFoundMachine> TNetworkScan::Named(TRun& aRun)
{
    // The hash gives no order, hence the sort below, which a cancelled scan gets as well, though
    // without names.
    QList<TFoundMachine> machines = aRun.Seen.values();
    if (!FCancelled) {
        const QHash<QString, QString> found = aRun.Names.Wait(FCancelled);
        for (TFoundMachine& machine : machines)
            machine.Name = PrintableHostName(found.value(machine.Address));
    }
    SortByAddress(machines);
    return machines;
}
