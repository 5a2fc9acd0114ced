#pragma once

#include "../platform/Neighbours.h"

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

// What a probe concluded about the machine at an address.
enum class TMachineState
{
    Unknown,     // nothing could be sent there
    Down,        // nothing answered
    Up,          // the machine itself answered
    OtherMachine // an answer came from another hardware address
};

// What one probe round saw, recorded apart from the sockets so that the
// decision can be checked on its own.
struct TProbeEvidence
{
    bool Sent = false;                   // at least one packet left for the address
    bool TcpAnswered = false;            // a connection was accepted or refused
    bool EchoAnswered = false;           // an ICMP echo reply came back
    std::optional<TNeighbour> Neighbour; // the table's entry for the address afterwards
};

struct TProbeVerdict
{
    TMachineState State = TMachineState::Unknown;
    QString How;      // how it was seen: "neighbour table", "TCP", "ICMP echo", ...
    QString OtherMac; // for OtherMachine: the hardware address that answers
};

// The decision of one probe round for a favourite whose MAC is aMac (either
// separator, either case). The neighbour table outranks the answers: an
// answer from another hardware address is not the favourite's.
TProbeVerdict DecideMachineState(const TProbeEvidence& aEvidence, const QString& aMac);

// aMac in the table's form: upper case with colons.
QString NormalizedMac(const QString& aMac);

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
    // From another thread: a round running now or later ends soon, unanswered.
    virtual void Cancel() {}
};

// One probe round over the network, without root: an ICMP echo where the
// system allows unprivileged echo sockets (net.ipv4.ping_group_range), TCP
// connection attempts to a few ports, then the neighbour table. The packets
// leave one at a time, SpacingMs apart, so a round costs at most
// 1 + Ports.size() packets (plus the kernel's address resolution) and ends
// at the first answer.
class TNetworkProbe final : public IMachineProbe
{
public:
    TProbeVerdict Probe(const QString& aAddress, const QString& aMac) override;
    void Cancel() override { FCancelled = true; }
    // The socket work alone, for the tests and the scan.
    TProbeEvidence Gather(const QString& aAddress);

    QList<quint16> Ports{22, 445, 3389, 80};
    int SpacingMs = 300;
    int AnswerWaitMs = 1500;

private:
    std::atomic<bool> FCancelled{false};
};
