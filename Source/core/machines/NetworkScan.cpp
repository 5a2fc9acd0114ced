#include "core/machines/NetworkScan.h"

#include "platform/text/Catalog.h"
#include "platform/files/TextFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
#ifdef Q_OS_UNIX
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TScanNetwork ScanRange(quint32 aAddress, int aPrefix, int aLargest)
{
    TScanNetwork network;
    network.Address = aAddress;
    network.Prefix = aPrefix;
    const int prefix = qMax(aPrefix, aLargest);
    network.Cut = aPrefix < aLargest;
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const quint32 base = aAddress & mask;
    const quint32 top = base | ~mask;
    if (prefix >= 31) {
        // A /31 has two hosts and no broadcast; a /32 no other host at all.
        network.First = base;
        network.Last = prefix == 32 ? base - 1 : top;
    } else {
        network.First = base + 1;
        network.Last = top - 1;
    }
    return network;
}

QString Ipv4Text(quint32 aAddress)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(aAddress >> 24)
        .arg((aAddress >> 16) & 255)
        .arg((aAddress >> 8) & 255)
        .arg(aAddress & 255);
}

QList<TScanNetwork> LocalNetworks()
{
    QList<TScanNetwork> networks;
#ifdef Q_OS_UNIX
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return networks;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        const quint32 mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        TScanNetwork network = ScanRange(address, std::popcount(mask));
        network.Interface = QString::fromLocal8Bit(entry->ifa_name);
        if (network.Last >= network.First)
            networks.append(network);
    }
    ::freeifaddrs(list);
#endif
    return networks;
}

namespace {

// IPv4 first, then IPv6; numeric order within each.
QByteArray AddressKey(const TFoundMachine& aMachine)
{
    QByteArray key(17, '\0');
    key[0] = aMachine.Family == AF_INET ? 0 : 1;
    ::inet_pton(aMachine.Family, aMachine.Address.toLatin1().constData(), key.data() + 1);
    return key;
}

quint32 OuiOf(const QString& aMac)
{
    quint32 value = 0;
    int digits = 0;
    for (const QChar c : aMac) {
        const int v = c.isDigit()                                    ? c.unicode() - u'0'
                      : (c.toUpper() >= u'A' && c.toUpper() <= u'F') ? c.toUpper().unicode() - u'A' + 10
                                                                     : -1;
        if (v < 0)
            continue;
        value = (value << 4) | quint32(v);
        if (++digits == 6)
            return value;
    }
    return 0xFFFFFFFF;
}

} // namespace

void SortByAddress(QList<TFoundMachine>& aMachines)
{
    std::stable_sort(aMachines.begin(), aMachines.end(),
                     [](const TFoundMachine& a, const TFoundMachine& b) { return AddressKey(a) < AddressKey(b); });
}

QStringList TOuiTable::DefaultFiles()
{
    return {QStringLiteral("/usr/share/ieee-data/oui.txt"), QStringLiteral("/usr/share/ieee-data/oui.csv")};
}

void TOuiTable::Load(const QStringList& aFiles)
{
    for (const QString& name : aFiles) {
        QFile file;
        if (!OpenRegularFile(file, name))
            continue;
        // A line at a time: the list is megabytes, and only the makers are kept.
        qint64 total = 0;
        QByteArray line;
        while (!file.atEnd()) {
            line = file.readLine(64 * 1024);
            if (line.isEmpty() && file.error() != QFileDevice::NoError)
                break;
            total += line.size();
            if (total > MaxTextFileSize)
                RaiseFileTooLarge(name);
            ReadLine(line);
        }
        if (file.error() != QFileDevice::NoError)
            throw EFileException(gettext(QStringLiteral("Unable to read %1: %2")).arg(name, file.errorString()));
        return;
    }
}

void TOuiTable::LoadText(const QByteArray& aText)
{
    qsizetype start = 0;
    while (start <= aText.size()) {
        qsizetype end = aText.indexOf('\n', start);
        if (end < 0)
            end = aText.size();
        ReadLine(QByteArrayView(aText).sliced(start, end - start));
        start = end + 1;
    }
}

void TOuiTable::ReadLine(QByteArrayView aLine)
{
    const QByteArrayView line = aLine.trimmed();
    // oui.txt: "00-22-72   (hex)\t\tAmerican Micro-Fuel Device Corp."
    const qsizetype hex = line.indexOf("(hex)");
    if (hex == 8 || (hex > 8 && line.at(2) == '-')) {
        const quint32 oui = OuiOf(QString::fromLatin1(line.first(8)));
        const QString maker = QString::fromUtf8(line.sliced(hex + 5).trimmed());
        if (oui != 0xFFFFFFFF && !maker.isEmpty())
            FMakers.insert(oui, maker);
        return;
    }
    // oui.csv: "MA-L,002272,American Micro-Fuel Device Corp.,address"
    if (!line.startsWith("MA-L,") || line.size() < 12 || line.at(11) != ',')
        return;
    const quint32 oui = OuiOf(QString::fromLatin1(line.sliced(5, 6)));
    QByteArray maker;
    qsizetype i = 12;
    if (i < line.size() && line.at(i) == '"') {
        for (++i; i < line.size(); ++i) {
            if (line.at(i) == '"') {
                if (i + 1 < line.size() && line.at(i + 1) == '"')
                    maker += line.at(++i);
                else
                    break;
            } else {
                maker += line.at(i);
            }
        }
    } else {
        const qsizetype comma = line.indexOf(',', i);
        maker = line.sliced(i, comma < 0 ? line.size() - i : comma - i).toByteArray();
    }
    if (oui != 0xFFFFFFFF && !maker.trimmed().isEmpty())
        FMakers.insert(oui, QString::fromUtf8(maker.trimmed()));
}

QString PrintableHostName(const QString& aName)
{
    // A control character would break the one-line-per-machine output or
    // steer a terminal (U+009B is a CSI of its own).
    if (std::any_of(aName.cbegin(), aName.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QString();
    return aName;
}

QString TOuiTable::Maker(const QString& aMac) const
{
    return FMakers.value(OuiOf(aMac));
}

TScanPace::TScanPace(int aPerSecond, int aWindowAddresses)
    : FIntervalUs(1000000 / qMax(1, aPerSecond)), FWindow(qMax(1, aWindowAddresses))
{
}

qint64 TScanPace::NextDue() const
{
    if (FTimes.size() < FWindow)
        return FNext;
    return qMax(FNext, FTimes[FOldest] + WindowUs);
}

void TScanPace::Sent(qint64 aNowUs)
{
    // A late wake-up catches up by one packet, never by a burst.
    FNext = qMax(FNext, aNowUs - FIntervalUs) + FIntervalUs;
    if (FTimes.size() < FWindow) {
        FTimes.append(aNowUs);
        return;
    }
    FTimes[FOldest] = aNowUs;
    FOldest = (FOldest + 1) % FWindow;
}

// Reverse look-ups on a few threads of their own, each started as its
// machine turns up; one that has not answered within its time stays
// nameless, and the threads finish on their own.
class TNetworkScan::TNameLookups
{
public:
    explicit TNameLookups(int aWaitMs) : FShared(std::make_shared<TShared>()), FWaitMs(aWaitMs) {}

    void Start(const TFoundMachine& aMachine)
    {
        std::lock_guard<std::mutex> guard(FShared->Lock);
        FShared->Addresses.append(aMachine.Address.toLatin1());
        FShared->Families.append(aMachine.Family);
        FShared->Names.append(QString());
        FDeadline = FClock.isValid() ? FClock.elapsed() + FWaitMs : FWaitMs;
        if (!FClock.isValid())
            FClock.start();
        if (FShared->Workers < MaxWorkers) {
            ++FShared->Workers;
            std::thread(&TNameLookups::Work, FShared).detach();
        }
    }

    // Waits until every look-up has answered or had its time, or aCancelled.
    QHash<QString, QString> Wait(const std::atomic<bool>& aCancelled)
    {
        std::unique_lock<std::mutex> guard(FShared->Lock);
        while (FShared->Finished < FShared->Addresses.size() && !aCancelled && FClock.elapsed() < FDeadline)
            FShared->Done.wait_for(guard, std::chrono::milliseconds(20));
        QHash<QString, QString> names;
        for (qsizetype i = 0; i < FShared->Addresses.size(); ++i)
            names.insert(QString::fromLatin1(FShared->Addresses[i]), FShared->Names[i]);
        return names;
    }

private:
    static constexpr int MaxWorkers = 8;
    struct TShared
    {
        std::mutex Lock;
        std::condition_variable Done;
        QList<QByteArray> Addresses;
        QList<int> Families;
        QStringList Names;
        qsizetype Next = 0;
        qsizetype Finished = 0;
        int Workers = 0;
    };

    static void Work(std::shared_ptr<TShared> aShared)
    {
        for (;;) {
            qsizetype index;
            QByteArray address;
            int family;
            {
                std::lock_guard<std::mutex> guard(aShared->Lock);
                if (aShared->Next >= aShared->Addresses.size()) {
                    --aShared->Workers;
                    return;
                }
                index = aShared->Next++;
                address = aShared->Addresses[index];
                family = aShared->Families[index];
            }
            const QString name = LookUp(address, family);
            std::lock_guard<std::mutex> guard(aShared->Lock);
            aShared->Names[index] = name;
            ++aShared->Finished;
            aShared->Done.notify_all();
        }
    }

    static QString LookUp(const QByteArray& aAddress, int aFamily)
    {
        sockaddr_storage storage{};
        socklen_t length;
        if (aFamily == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&storage);
            a->sin_family = AF_INET;
            ::inet_pton(AF_INET, aAddress.constData(), &a->sin_addr);
            length = sizeof(sockaddr_in);
        } else {
            auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
            a->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, aAddress.constData(), &a->sin6_addr);
            length = sizeof(sockaddr_in6);
        }
        char host[NI_MAXHOST] = {};
        const bool named = ::getnameinfo(reinterpret_cast<sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                                         NI_NAMEREQD) == 0;
        const QString name = named ? PrintableHostName(QString::fromUtf8(host)) : QString();
        return name;
    }

    std::shared_ptr<TShared> FShared;
    int FWaitMs;
    QElapsedTimer FClock;
    qint64 FDeadline = 0;
};

void TNetworkScan::Take(const TNeighbour& aEntry, QHash<QString, TFoundMachine>& aSeen,
                        const QList<TScanNetwork>& aNetworks, TNameLookups& aNames)
{
    if (aEntry.Mac.isEmpty() || !NeighbourHasMachine(aEntry.State) || aSeen.contains(aEntry.Address))
        return;
    // Multicast groups have table entries too, with a group MAC, and the
    // loopback device's entries carry no hardware address: no machine.
    if ((aEntry.Mac.left(2).toUInt(nullptr, 16) & 1) || aEntry.Mac == u"00:00:00:00:00:00")
        return;
    if (aEntry.Family == AF_INET) {
        in_addr raw{};
        ::inet_pton(AF_INET, aEntry.Address.toLatin1().constData(), &raw);
        const quint32 address = ntohl(raw.s_addr);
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
    aNames.Start(machine);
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
    int socket = -1;
    TScanPace pace(AddressesPerSecond, WindowAddresses);
    qint64 done = 0;
    for (const TScanNetwork& network : aNetworks) {
        for (quint32 address = network.First; !FCancelled && address <= network.Last; ++address) {
            if (address != network.Address) {
                watchUntil(pace.NextDue());
                if (FCancelled)
                    break;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(9);
                to.sin_addr.s_addr = htonl(address);
                // Each datagram waits on its socket's send buffer until the
                // address answers or fails (three seconds): a full buffer
                // takes a fresh socket.
                for (int attempt = 0; attempt < 2; ++attempt) {
                    if (socket < 0)
                        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                    if (socket < 0)
                        break;
                    if (::sendto(socket, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
                        ++FPacketsSent;
                        break;
                    }
                    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
                        break;
                    ::close(socket);
                    socket = -1;
                }
                pace.Sent(clock.nsecsElapsed() / 1000);
            }
            ++done;
            if (Progress)
                Progress(done, total);
            if (address == network.Last)
                break; // the range may end at 255.255.255.255
        }
    }
    if (socket >= 0)
        ::close(socket);
    watchUntil(clock.nsecsElapsed() / 1000 + qint64(SettleMs) * 1000);
#endif
    // A cancelled scan keeps what it had seen and reads nothing more.
    if (!FCancelled)
        Collect(seen, aNetworks, names);
    QList<TFoundMachine> machines = seen.values();
    if (!FCancelled) {
        const QHash<QString, QString> found = names.Wait(FCancelled);
        for (TFoundMachine& machine : machines)
            machine.Name = found.value(machine.Address);
    }
    SortByAddress(machines);
    return machines;
}

int RunScanCommand()
{
    const QList<TScanNetwork> networks = LocalNetworks();
    const auto write = [](const QString& aText) {
        std::fputs((QStringLiteral("rouzel: ") + aText + u'\n').toLocal8Bit().constData(), stderr);
    };
    if (networks.isEmpty()) {
        write(gettext(QStringLiteral("No network to scan: no interface with an IPv4 address is up.")));
        return 1;
    }
    for (const TScanNetwork& network : networks)
        if (network.Cut)
            write(gettext(QStringLiteral("%1: %2/%3 is larger than /22; scanning only %4 to %5."))
                      .arg(network.Interface, Ipv4Text(network.Address))
                      .arg(network.Prefix)
                      .arg(Ipv4Text(network.First), Ipv4Text(network.Last)));
    TNetworkScan scan;
    const QList<TFoundMachine> machines = scan.Run(networks);
    for (const TFoundMachine& machine : machines)
        std::fputs((machine.Address + u'\t' + machine.Mac + u'\t' + machine.Name + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
    return 0;
}
