#pragma once

#include "platform/net/Neighbours.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// One IPv4 network of this machine and the addresses a scan covers in it.
struct TScanNetwork
{
    QString Interface;
    quint32 Address = 0; // ours, host byte order
    int Prefix = 0;
    quint32 First = 0; // the hosts to provoke, ours left out while sending
    quint32 Last = 0;
    bool Cut = false; // larger than LargestPrefix: only the block around us
};

// The hosts of aAddress/aPrefix, or of the /aLargest block around aAddress
// when the network is larger; without the network and broadcast addresses
// where the block has them. Last < First when there is no other host.
TScanNetwork ScanRange(quint32 aAddress, int aPrefix, int aLargest = 22);
// Every up, non-loopback IPv4 network of this machine (getifaddrs).
QList<TScanNetwork> LocalNetworks();
QString Ipv4Text(quint32 aAddress);

struct TFoundMachine
{
    QString Address;
    QString Mac;
    QString Name; // reverse lookup; empty when none answered in time
    QString Maker;
    int Family = 0;
};

// Sorts IPv4 before IPv6, each by the numeric address.
void SortByAddress(QList<TFoundMachine>& aMachines);

// The makers of MAC prefixes, from Debian's ieee-data files (oui.txt or oui.csv).
class TOuiTable
{
public:
    // Reads the first of the files that exists, line by line; none gives an
    // empty table. Raises EFileException for a file that is there but is no
    // regular file, is larger than the cap of text files or cannot be read.
    // Takes a while for the real list: not on the window's thread.
    void Load(const QStringList& aFiles = DefaultFiles());
    void LoadText(const QByteArray& aText);
    // The maker for a MAC text (any separator or case), or an empty text.
    QString Maker(const QString& aMac) const;
    qsizetype Count() const { return FMakers.size(); }
    static QStringList DefaultFiles();

private:
    void ReadLine(QByteArrayView aLine);

    QHash<quint32, QString> FMakers;
};

// A host name that can be shown on one line: a name with a control
// character in it (C0, DEL or C1) is no name and gives an empty text.
QString PrintableHostName(const QString& aName);

// When the next provoking packet may leave. An address costs at most three
// packets on the wire, a second apart: the kernel's ARP request and, when
// nothing answers, its two retries. So the packets on the wire in any second
// are at most the addresses sent in the three seconds before: at most
// WindowAddresses of them, and never more than PerSecond in one second.
class TScanPace
{
public:
    static constexpr qint64 WindowUs = 3000000;

    TScanPace(int aPerSecond, int aWindowAddresses);
    // Microseconds since the start of the scan.
    qint64 NextDue() const;
    void Sent(qint64 aNowUs);

private:
    qint64 FIntervalUs;
    qsizetype FWindow;
    qint64 FNext = 0;
    QList<qint64> FTimes; // the last FWindow sends, oldest first
    qsizetype FOldest = 0;
};

// Provokes address resolution for every address of the networks, paced,
// and watches the kernel's neighbour events, so each machine is reported as
// it answers; the table is read at the start and the end too (IPv6
// neighbours included).
//
// Each provoking packet is an empty UDP datagram to the discard port. At
// 400 addresses a second and at most 360 in any three seconds the wire stays
// under 400 packets a second with the kernel's retries for silent
// addresses: a /24 is sent in about 0.7 s, a /22 in about 6.8 s.
class TNetworkScan
{
public:
    QList<TFoundMachine> Run(const QList<TScanNetwork>& aNetworks);
    // From any thread; the scan stops at its next step.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }
    qint64 PacketsSent() const { return FPacketsSent; }

    int AddressesPerSecond = 400;
    int WindowAddresses = 360; // room for the second packet of machines that answer
    int SettleMs = 500;        // after the last packet, for the last answers
    int NameWaitMs = 1000;     // how long one reverse look-up may take
    const TOuiTable* Makers = nullptr;
    // Progress (addresses done, addresses in all) and each machine as it turns up.
    std::function<void(qint64, qint64)> Progress;
    std::function<void(const TFoundMachine&)> Found;

private:
    class TNameLookups;
    void Collect(QHash<QString, TFoundMachine>& aSeen, const QList<TScanNetwork>& aNetworks, TNameLookups& aNames);
    void Take(const TNeighbour& aEntry, QHash<QString, TFoundMachine>& aSeen, const QList<TScanNetwork>& aNetworks,
              TNameLookups& aNames);

    std::atomic<bool> FCancelled{false};
    std::atomic<qint64> FPacketsSent{0};
};

// rouzel -scan: prints "address<TAB>MAC<TAB>name" lines, sorted by address,
// and returns the exit code (1 when no network could be scanned).
int RunScanCommand();
