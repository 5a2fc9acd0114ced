#pragma once

#include "core/machines/OuiTable.h"
#include "core/machines/ScanRange.h"
#include "platform/net/Neighbours.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class TEmptyDatagrams;
class TNameLookups;
class TScanPace;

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
// The order SortByAddress keeps: IPv4 first, then IPv6; numeric order within each.
QByteArray AddressSortKey(const TFoundMachine& aMachine);

// A host name that can be shown on one line: a name with a control
// character in it (C0, DEL or C1) is no name and gives an empty text.
QString PrintableHostName(const QString& aName);

// Provokes address resolution for every address of the networks, paced
// (TScanPace), and watches the kernel's neighbour events, so each machine is
// reported as it answers; the table is read at the start and the end too
// (IPv6 neighbours included).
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
    struct TRun;
    // The table read whole; each machine of the networks not seen before is taken.
    void Collect(TRun& aRun);
    void Take(const TNeighbour& aEntry, TRun& aRun);
    // Subscribed before the first packet, so no answer is missed.
    void Subscribe(TRun& aRun);
    // Until aDueUs: the news as it comes, or without any, a look at the whole
    // table every half second.
    void WatchUntil(TRun& aRun, qint64 aDueUs);
    void TakeNews(TRun& aRun, qint64 aNowUs, qint64 aDueUs);
    void LookAtTable(TRun& aRun);
    // The provoking packet for each address of the networks but their own, paced.
    void SendToEveryAddress(TRun& aRun);
    // Watches until aAddress's turn comes, then sends; false when cancelled first.
    bool SendInTurn(TRun& aRun, TEmptyDatagrams& aDatagrams, TScanPace& aPace, quint32 aAddress);
    // The machines seen, with the names their look-ups found, in address order.
    QList<TFoundMachine> Named(TRun& aRun);

    std::atomic<bool> FCancelled{false};
    std::atomic<qint64> FPacketsSent{0};
};
