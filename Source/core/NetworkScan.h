#pragma once

#include "../platform/Neighbours.h"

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

// Provokes address resolution for every address of the networks, paced,
// then reads the neighbour table (IPv6 neighbours included).
//
// Each provoking packet is an empty UDP datagram to the discard port. For
// an address where nothing answers, the kernel asks up to three times
// (one ARP request a second), so AddressesPerSecond = 60 keeps the scan
// under about 200 packets a second on the wire; a /24 takes about five seconds.
class TNetworkScan
{
public:
    QList<TFoundMachine> Run(const QList<TScanNetwork>& aNetworks);
    // From any thread; the scan stops at its next step.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }
    qint64 PacketsSent() const { return FPacketsSent; }

    int AddressesPerSecond = 60;
    int SettleMs = 1000;   // after the last packet, for the last answers
    int NameWaitMs = 1000; // the bound on all reverse look-ups together
    const TOuiTable* Makers = nullptr;
    // Progress (addresses done, addresses in all) and each machine as it turns up.
    std::function<void(qint64, qint64)> Progress;
    std::function<void(const TFoundMachine&)> Found;

private:
    void Collect(QHash<QString, TFoundMachine>& aSeen, const QList<TScanNetwork>& aNetworks);

    std::atomic<bool> FCancelled{false};
    std::atomic<qint64> FPacketsSent{0};
};

// rouzel -scan: prints "address<TAB>MAC<TAB>name" lines, sorted by address,
// and returns the exit code (1 when no network could be scanned).
int RunScanCommand();
