#pragma once

#include "platform/net/Neighbours.h"

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class TProbeSockets;

// What a probe concluded about the machine at an address.
enum class TMachineState
{
    Unknown,      // nothing could be sent there
    Down,         // nothing answered
    Up,           // the machine itself answered
    OtherMachine, // an answer came from another hardware address
    // The table still holds the favourite's MAC, but the kernel has not
    // confirmed it again yet: neither up nor down, what was seen before stands.
    Unsettled,
    NoMachineAddress // unspecified, loopback, multicast or broadcast: no other machine is there
};

// What one probe round saw, recorded apart from the sockets so that the
// decision can be checked on its own.
struct TProbeEvidence
{
    bool Sent = false;                   // at least one packet left for the address
    bool TcpAnswered = false;            // a connection was accepted or refused
    bool EchoAnswered = false;           // an ICMP echo reply came back
    std::optional<TNeighbour> Neighbour; // the table's entry for the address afterwards
    // The kernel confirmed the entry's hardware address during the round,
    // after our packet: a fresh resolution, not a leftover.
    bool ConfirmedInRound = false;
    bool NoMachineAddress = false;
};

struct TProbeVerdict
{
    TMachineState State = TMachineState::Unknown;
    QString How;      // how it was seen: "neighbour table", "TCP", "ICMP echo", ...
    QString OtherMac; // for OtherMachine: the hardware address that answers
    // For Unknown: why the state could not be told (a relay's failure), for
    // the message of a wait; empty when nothing went wrong.
    QString Failure = QString();
};

// The decision of one probe round for a favourite whose MAC is aMac (either
// separator, either case). The neighbour table outranks the answers: an
// answer from another hardware address is not the favourite's. Only a
// resolution that failed or is still pending after our packet is down; an
// entry the kernel has yet to check again is unsettled.
TProbeVerdict DecideMachineState(const TProbeEvidence& aEvidence, const QString& aMac);

// aMac in the table's form: upper case with colons.
QString NormalizedMac(const QString& aMac);

// Raises ERouzelFavouriteException for a machine's address (blanks around it
// ignored) that is neither an IP address (IPv6 with a %zone too) nor a host
// name: dotted labels of letters, digits, '-' and '_', the last not all
// digits. A name of one label must resolve now: it can only be a local name,
// and a typo such as "abc" would otherwise be taken silently. Empty is allowed.
void CheckMachineAddress(const QString& aAddress);
// False for an address where no other machine can be: unspecified (0.0.0.0,
// ::), loopback, multicast or the limited broadcast. Numeric addresses only;
// a host name is checked once resolved.
bool IsMachineAddress(const QString& aNumericAddress);

// One budget of packets a second for every round of a probe, however many
// run side by side: a round takes a slot before each packet it sends.
class TPacketBudget
{
public:
    explicit TPacketBudget(int aPacketsPerSecond);
    // Waits for the next free slot; false when aCancelled became true first.
    bool Take(const std::atomic<bool>& aCancelled);
    qint64 Taken() const { return FTaken; }

private:
    std::mutex FLock;
    qint64 FIntervalUs;
    qint64 FNextUs = 0; // the next free slot on the steady clock
    std::atomic<qint64> FTaken{0};
};

// A machine a round is for: its address and its MAC (empty: any machine).
struct TProbeTarget
{
    QString Address;
    QString Mac;
};

class IMachineProbe
{
public:
    virtual ~IMachineProbe() = default;
    virtual TProbeVerdict Probe(const QString& aAddress, const QString& aMac) = 0;
    // The same seen from aRelay (an ssh destination); empty: from here.
    virtual TProbeVerdict ProbeVia(const QString& aRelay, const QString& aAddress, const QString& aMac)
    {
        return aRelay.isEmpty() ? Probe(aAddress, aMac) : TProbeVerdict{};
    }
    // The same, where only what was seen in the last aMaxAgeMs may say up:
    // after a shutdown, the traffic that carried the command must not.
    virtual TProbeVerdict ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                                     qint64 aMaxAgeMs)
    {
        Q_UNUSED(aMaxAgeMs);
        return ProbeVia(aRelay, aAddress, aMac);
    }
    // From another thread: a round running now or later ends soon, unanswered.
    virtual void Cancel() {}

    // One round for several machines seen from aRelay, a verdict for each in
    // their order; aMaxAgeMs >= 0 as for ProbeFresh. A relay probes them all
    // with one command; from here they are probed in turn.
    virtual QList<TProbeVerdict> ProbeAllVia(const QString& aRelay, const QList<TProbeTarget>& aMachines,
                                             qint64 aMaxAgeMs = -1)
    {
        QList<TProbeVerdict> verdicts;
        for (const TProbeTarget& machine : aMachines)
            verdicts.append(aMaxAgeMs >= 0 ? ProbeFresh(aRelay, machine.Address, machine.Mac, aMaxAgeMs)
                                           : ProbeVia(aRelay, machine.Address, machine.Mac));
        return verdicts;
    }
};

// One probe round over the network, without root. A round that finds the
// favourite's MAC confirmed in the neighbour table sends nothing. Otherwise
// it sends one packet (an ICMP echo where the system allows unprivileged echo
// sockets, net.ipv4.ping_group_range, else a TCP connection attempt), which
// makes the kernel resolve the address, and watches the table until the
// kernel has confirmed the entry or given up: an entry the kernel last saw
// long ago (stale) is checked again within about 5 s, and a resolution still
// unanswered after IncompleteMs is down. Only for an address with no entry of its
// own (behind a router) do TCP attempts to the other Ports follow, SpacingMs
// apart. The round ends at the first answer. Rounds may run side by side on
// several threads; each packet waits for a slot of the shared Budget.
class TNetworkProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString& aAddress, const QString& aMac) override;
    // An entry the kernel confirmed before aMaxAgeMs ago names no machine
    // that is up: the round asks for answers as for a routed address.
    TProbeVerdict ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                             qint64 aMaxAgeMs) override;
    void Cancel() override { FCancelled = true; }
    // The socket work alone, for the tests and the scan; any address.
    // aMaxAgeMs >= 0: as for ProbeFresh.
    TProbeEvidence Gather(const QString& aAddress, qint64 aMaxAgeMs = -1);

    QList<quint16> Ports{22, 445, 3389, 80};
    int SpacingMs = 300;
    int AnswerWaitMs = 1500;
    // The longest round: the kernel's check of a stale entry (5 s delay,
    // then three probes a second apart) with room to spare.
    int RoundLimitMs = 10000;
    // A resolution still pending this long after our packet is down: a
    // machine that is there answers the first request, and the kernel asks
    // again only after a second.
    int IncompleteMs = 1000;
    // Shared by every round of this probe.
    TPacketBudget Budget{50};
    // The table, read at most every TableAgeMs for all rounds together.
    std::function<QList<TNeighbour>()> ReadTable = &ReadNeighbourTable;
    int TableAgeMs = 200;
    // Loopback is no machine to wake; the tests' only stand-in is this one.
    bool LoopbackAllowed = false;

private:
    // The address's entry in a table read at aNotBeforeMs or later.
    std::optional<TNeighbour> TableEntry(const QString& aAddress, qint64 aNotBeforeMs);

    // The steps of Gather, over the round's state.
    struct TRound;
    // The address resolved to one a machine may have; false, and nothing sent, otherwise.
    bool FindTarget(const QString& aAddress, TRound& aRound) const;
    // Whether aEntry, from a table read within TableAgeMs, was confirmed
    // inside the time that may say up.
    bool RecentEnough(const TRound& aRound, const TNeighbour& aEntry, qint64 aNow) const;
    // A machine the kernel confirmed lately needs no packet.
    bool ConfirmedLately(TRound& aRound);
    // The one packet that makes the kernel resolve the address: an echo, else
    // a connection attempt; false when none left.
    bool SendFirstPacket(TRound& aRound, TProbeSockets& aSockets);
    // Until an answer, the table's verdict or the round's time; false when cancelled.
    bool WatchRound(TRound& aRound, TProbeSockets& aSockets);
    // The table, read after our packet left: true when it settles the round.
    bool TableEndsRound(TRound& aRound, qint64 aNow);
    // The next port's connection attempt; false when cancelled.
    bool AskNextPort(TRound& aRound, TProbeSockets& aSockets);
    // The entry as the round ends, for the decision.
    void TakeLastEntry(TRound& aRound);

    std::atomic<bool> FCancelled{false};
    std::mutex FTableLock;
    QHash<QString, TNeighbour> FTable;
    qint64 FTableReadAtMs = -1;
};
