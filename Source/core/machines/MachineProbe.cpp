/*
 * Judges whether a machine is up at an address from the kernel's neighbour table and from ICMP and
 * TCP answers. Gather resolves the address, settles for an entry the kernel already holds as
 * confirmed, or else sends a packet and watches table and sockets until something ends the round.
 * The TProbeEvidence it fills then goes to DecideMachineState, which has no side effects and makes
 * the verdict. Rounds on several threads share the packet budget, the cached table and the cancel
 * flag, while each has its own TRound and sockets.
 */
#include "core/machines/MachineProbe.h"

#include "core/values/ValueChecks.h"
#include "core/values/MachineAddress.h"
#include "platform/net/ProbeSockets.h"
#include "platform/net/Resolver.h"
#include "platform/net/SocketAddress.h"
#include "platform/text/Catalog.h"

#include <chrono>
#include <thread>
#include <utility>

QString NormalizedMac(const QString& aMac)
{
    QString text = aMac.toUpper();
    text.replace(u'-', u':');
    return text;
}

// The order of the checks is the rule: an entry with a usable MAC first, then answers, then a
// failed resolution, and silence last. So an echo from an address whose entry holds a foreign MAC
// gives OtherMachine, not Up.
TProbeVerdict DecideMachineState(const TProbeEvidence& aEvidence, const QString& aMac)
{
    if (aEvidence.NoMachineAddress)
        return {TMachineState::NoMachineAddress, QStringLiteral("not a machine's address"), QString()};
    const bool answered = aEvidence.TcpAnswered || aEvidence.EchoAnswered;
    const QString answerHow = aEvidence.EchoAnswered ? QStringLiteral("ICMP echo") : QStringLiteral("TCP");
    // The loopback device's entries carry an all-zero address: no machine's.
    const bool hasMac =
        aEvidence.Neighbour && !aEvidence.Neighbour->Mac.isEmpty() && aEvidence.Neighbour->Mac != u"00:00:00:00:00:00";
    if (hasMac && NeighbourHasMachine(aEvidence.Neighbour->State)) {
        const TNeighbour& entry = *aEvidence.Neighbour;
        const bool confirmed = entry.State == TNeighbourState::Reachable || entry.State == TNeighbourState::Permanent ||
                               entry.State == TNeighbourState::NoArp || aEvidence.ConfirmedInRound;
        if (entry.Mac != NormalizedMac(aMac)) {
            // A stale entry of another machine may be a leftover that the
            // kernel is still checking; only a confirmed one or an answer counts.
            if (confirmed || answered)
                return {TMachineState::OtherMachine, QStringLiteral("neighbour table"), entry.Mac};
            return {TMachineState::Unsettled, QStringLiteral("neighbour table"), QString()};
        }
        if (confirmed)
            return {TMachineState::Up, QStringLiteral("neighbour table"), QString()};
        // The right MAC without a confirmation leaves it to the answers: with one, control falls
        // through to the next check and gives Up.
        if (!answered)
            return {TMachineState::Unsettled, QStringLiteral("neighbour table"), QString()};
    }
    if (answered)
        return {TMachineState::Up, answerHow, QString()};
    if (aEvidence.Sent && aEvidence.Neighbour &&
        (aEvidence.Neighbour->State == TNeighbourState::Failed ||
         aEvidence.Neighbour->State == TNeighbourState::Incomplete))
        return {TMachineState::Down, QStringLiteral("neighbour table"), QString()};
    // Must come before the last Down: when no packet left, as after a failed lookup, silence
    // proves nothing.
    if (!aEvidence.Sent)
        return {TMachineState::Unknown, QString(), QString()};
    return {TMachineState::Down, QStringLiteral("no answer"), QString()};
}

namespace {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsMachineAddressV4(quint32 aAddress)
{
    const quint32 top = aAddress >> 24;
    // 0/8 is "this network", 127/8 loopback, 224/4 multicast.
    return top != 0 && top != 127 && (aAddress >> 28) != 0xE && aAddress != 0xFFFFFFFF;
}

bool IsMachineAddress(const TSocketAddress& aAddress)
{
    if (aAddress.IsIPv4() || aAddress.IsV4Mapped())
        return IsMachineAddressV4(aAddress.Ipv4());
    return !aAddress.IsUnspecified() && !aAddress.IsLoopback() && !aAddress.IsMulticast();
}

} // namespace

bool IsMachineAddress(const QString& aNumericAddress)
{
    const TSocketAddress address = TSocketAddress::FromNumeric(aNumericAddress.trimmed());
    // A host name is checked once resolved.
    return !address.IsValid() || IsMachineAddress(address);
}

// 50 packets a second give a slot every 20000 µs. A rate of zero or less counts as one a second,
// which also keeps the division valid.
TPacketBudget::TPacketBudget(int aPacketsPerSecond) : FIntervalUs(1000000 / qMax(1, aPacketsPerSecond)) {}

// Reserves the slot under the lock but sleeps outside it, so that callers can queue: at 50 packets
// a second, three calls at the same moment t get t, t + 20 ms and t + 40 ms. A cancelled caller
// does not give its slot back.
bool TPacketBudget::Take(const std::atomic<bool>& aCancelled)
{
    using namespace std::chrono;
    qint64 slot;
    {
        const std::lock_guard<std::mutex> guard(FLock);
        const qint64 now = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        slot = qMax(now, FNextUs);
        FNextUs = slot + FIntervalUs;
    }
    ++FTaken;
    for (;;) {
        if (aCancelled)
            return false;
        const qint64 now = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        if (now >= slot)
            return true;
        // In short slices, so that a cancel is seen soon.
        std::this_thread::sleep_for(microseconds(qMin<qint64>(slot - now, 50000)));
    }
}

std::optional<TNeighbour> TNetworkProbe::TableEntry(const QString& aAddress, qint64 aNotBeforeMs)
{
    // One reader at a time; the others then find the table fresh enough.
    const std::lock_guard<std::mutex> guard(FTableLock);
    if (FTableReadAtMs < aNotBeforeMs) {
        // Taken before the read, so that the table is at least as fresh as its stamp says, however
        // long reading takes.
        const qint64 start = SteadyMs();
        QHash<QString, TNeighbour> table;
        try {
            for (const TNeighbour& entry : ReadTable())
                if (!table.contains(entry.Address))
                    table.insert(entry.Address, entry);
        } catch (const ENeighbourTableException&) {
            // Without the table the answers alone decide.
        }
        // After a failed read this is an empty table with a new stamp: callers find no entry
        // instead of an outdated one, and the next read waits until a fresher table is asked for.
        FTable = std::move(table);
        FTableReadAtMs = start;
    }
    const auto it = FTable.constFind(aAddress);
    return it == FTable.cend() ? std::nullopt : std::optional<TNeighbour>(*it);
}

#ifdef Q_OS_UNIX

// One round's state, handed from step to step of Gather.
struct TNetworkProbe::TRound
{
    TProbeEvidence Evidence;
    TSocketAddress Target;
    QString TargetText; // as the neighbour table writes it: no scope
    qint64 MaxAgeMs = -1;
    qint64 Start = 0;
    qint64 Sent = 0; // when the first packet left
    qint64 Limit = 0;
    qsizetype NextPort = 0;
    qint64 NextSend = -1;   // the next TCP attempt, once the address turned out to be routed
    qint64 AnswerWait = -1; // after the last attempt
    bool Routed = false;
    // The kernel will not check an entry it holds for confirmed: only answers tell.
    bool AnswersOnly = false;
};

namespace {

bool IsHeld(const TNeighbour& aEntry)
{
    return aEntry.State == TNeighbourState::Reachable || aEntry.State == TNeighbourState::Permanent ||
           aEntry.State == TNeighbourState::NoArp;
}

// The kernel confirmed the entry's machine less than aMs ago.
bool ConfirmedWithin(const TNeighbour& aEntry, qint64 aMs)
{
    // A negative age counts as no confirmation. For a packet sent 400 ms ago, an age of 150 ms
    // lies after it and passes, one of 600 ms does not.
    return NeighbourHasMachine(aEntry.State) && aEntry.ConfirmedMsAgo >= 0 && aEntry.ConfirmedMsAgo < aMs;
}

void ConnectTo(TProbeEvidence& aEvidence, TProbeSockets& aSockets, quint16 aPort)
{
    switch (aSockets.Connect(aPort)) {
    case TStreamConnect::Connected:
    case TStreamConnect::Refused:
        aEvidence.Sent = aEvidence.TcpAnswered = true;
        break;
    case TStreamConnect::Pending:
        aEvidence.Sent = true;
        break;
    case TStreamConnect::Failed:
        break;
    }
}

} // namespace

TProbeEvidence TNetworkProbe::Gather(const QString& aAddress, qint64 aMaxAgeMs)
{
    TRound round;
    round.MaxAgeMs = aMaxAgeMs;
    // Nothing in the class clears FCancelled, so after Cancel each later round stops here with
    // nothing sent, which DecideMachineState turns into Unknown.
    if (FCancelled || !FindTarget(aAddress, round) || ConfirmedLately(round))
        return round.Evidence;
    TProbeSockets sockets(round.Target);
    // A cancelled round ends with what it has, without a last look at the table.
    if (SendFirstPacket(round, sockets) && WatchRound(round, sockets))
        TakeLastEntry(round);
    return round.Evidence;
}

bool TNetworkProbe::FindTarget(const QString& aAddress, TRound& aRound) const
{
    const QList<TSocketAddress> found = LookUpHost(aAddress.trimmed()).Addresses;
    if (found.isEmpty())
        return false;
    aRound.Target = found.first();
    if (!IsMachineAddress(aRound.Target) && !(LoopbackAllowed && aRound.Target.IsLoopback())) {
        aRound.Evidence.NoMachineAddress = true;
        return false;
    }
    aRound.TargetText = aRound.Target.Text(false);
    return true;
}

// The cut-off is a fixed moment, MaxAgeMs before the round began, so the allowance grows as the
// round runs. TableAgeMs is added because the cached table may be that old: with 1000 ms allowed
// and a table age of 200, at the start an age of 700 passes (900 < 1000) and 800 fails (1000 <
// 1000).
bool TNetworkProbe::RecentEnough(const TRound& aRound, const TNeighbour& aEntry, qint64 aNow) const
{
    return aRound.MaxAgeMs < 0 ||
           (aEntry.ConfirmedMsAgo >= 0 && aEntry.ConfirmedMsAgo + TableAgeMs < aRound.MaxAgeMs + (aNow - aRound.Start));
}

// Sets Start, from which RecentEnough measures. The MAC is not compared here: another machine's
// held entry ends the round too, and DecideMachineState tells them apart.
bool TNetworkProbe::ConfirmedLately(TRound& aRound)
{
    aRound.Start = SteadyMs();
    aRound.Evidence.Neighbour = TableEntry(aRound.TargetText, aRound.Start - TableAgeMs);
    const std::optional<TNeighbour>& entry = aRound.Evidence.Neighbour;
    return entry && IsHeld(*entry) && RecentEnough(aRound, *entry, aRound.Start);
}

bool TNetworkProbe::SendFirstPacket(TRound& aRound, TProbeSockets& aSockets)
{
    if (!Budget.Take(FCancelled))
        return false;
    aRound.Evidence.Sent = aSockets.SendEcho();
    // NextPort moves on even when the attempt fails. After an echo it stays 0, which leaves the
    // whole list to AskNextPort.
    if (!aRound.Evidence.Sent && !Ports.isEmpty())
        ConnectTo(aRound.Evidence, aSockets, Ports[aRound.NextPort++]);
    if (!aRound.Evidence.Sent)
        return false;
    aRound.Sent = SteadyMs();
    aRound.Limit = aRound.Sent + RoundLimitMs;
    return true;
}

// With the default settings, a routed address first asked by echo gets its TCP attempts at about
// 200, 500, 800 and 1100 ms, and the wait for answers ends near 2600 ms, long before RoundLimitMs.
bool TNetworkProbe::WatchRound(TRound& aRound, TProbeSockets& aSockets)
{
    TProbeEvidence& evidence = aRound.Evidence;
    while (!evidence.TcpAnswered && !evidence.EchoAnswered) {
        if (FCancelled)
            return false;
        const qint64 now = SteadyMs();
        if (now >= aRound.Limit || (aRound.AnswerWait >= 0 && now >= aRound.AnswerWait))
            break;
        if (!aRound.Routed && now - aRound.Sent >= TableAgeMs && TableEndsRound(aRound, now))
            break;
        const bool asking = aRound.Routed || aRound.AnswersOnly;
        if (asking && aRound.NextPort < Ports.size() && now >= aRound.NextSend) {
            if (!AskNextPort(aRound, aSockets))
                return false;
            continue;
        }
        // For the case that no port is left when asking begins, such as a single one already used
        // for the first packet: AskNextPort, which otherwise starts this wait, is then not called.
        if (asking && aRound.NextPort == Ports.size() && aRound.AnswerWait < 0)
            aRound.AnswerWait = now + AnswerWaitMs;
        // In short slices, so that a cancel and the table are seen soon.
        const TProbeSockets::TAnswers answers = aSockets.Wait(100);
        if (answers.Echo)
            evidence.EchoAnswered = true;
        if (answers.Tcp)
            evidence.TcpAnswered = true;
    }
    return true;
}

bool TNetworkProbe::TableEndsRound(TRound& aRound, qint64 aNow)
{
    TProbeEvidence& evidence = aRound.Evidence;
    // The table must be read after the packet left: with Sent at 5000 and aNow at 5200, the age
    // alone would accept a read at 5000, but Sent + 1 demands 5001.
    evidence.Neighbour = TableEntry(aRound.TargetText, qMax(aNow - TableAgeMs, aRound.Sent + 1));
    if (!evidence.Neighbour) {
        if (evidence.Sent) {
            // No entry of its own: behind a router, where only answers tell.
            aRound.Routed = true;
            aRound.NextSend = aNow;
        }
        return false;
    }
    const TNeighbour& entry = *evidence.Neighbour;
    if (ConfirmedWithin(entry, aNow - aRound.Sent)) {
        evidence.ConfirmedInRound = true;
        return true;
    }
    if (IsHeld(entry) && RecentEnough(aRound, entry, aNow))
        return true;
    // Done only once, since setting NextSend at every look at the table would undo the spacing
    // between ports.
    if (IsHeld(entry) && !aRound.AnswersOnly) {
        aRound.AnswersOnly = true;
        aRound.NextSend = aNow;
    }
    // Our resolution failed, or its first request went unanswered.
    return entry.State == TNeighbourState::Failed ||
           (entry.State == TNeighbourState::Incomplete && aNow - aRound.Sent >= IncompleteMs);
}

bool TNetworkProbe::AskNextPort(TRound& aRound, TProbeSockets& aSockets)
{
    if (!Budget.Take(FCancelled))
        return false;
    ConnectTo(aRound.Evidence, aSockets, Ports[aRound.NextPort++]);
    // The clock is read anew because Take may have slept since the caller read it.
    aRound.NextSend = SteadyMs() + SpacingMs;
    if (aRound.NextPort == Ports.size())
        aRound.AnswerWait = SteadyMs() + AnswerWaitMs;
    return true;
}

// An answer can end the round before the table was read after the packet. This read supplies the
// entry, without which a reply from a foreign MAC could pass for the favourite's.
void TNetworkProbe::TakeLastEntry(TRound& aRound)
{
    if (aRound.Routed)
        return;
    const qint64 now = SteadyMs();
    std::optional<TNeighbour> last = TableEntry(aRound.TargetText, qMax(now - TableAgeMs, aRound.Sent + 1));
    if (!last)
        return;
    TProbeEvidence& evidence = aRound.Evidence;
    if (ConfirmedWithin(*last, now - aRound.Sent))
        evidence.ConfirmedInRound = true;
    evidence.Neighbour = last;
    // Older than what may say up, and not confirmed since: it says nothing.
    if (!evidence.ConfirmedInRound && IsHeld(*last) && !RecentEnough(aRound, *last, now))
        evidence.Neighbour.reset();
}

#else

// Empty evidence has Sent false, so on such a platform the verdict is Unknown and not Down.
TProbeEvidence TNetworkProbe::Gather(const QString&, qint64)
{
    return {};
}

#endif

TProbeVerdict TNetworkProbe::Probe(const QString& aAddress, const QString& aMac)
{
    return DecideMachineState(Gather(aAddress), aMac);
}

TProbeVerdict TNetworkProbe::ProbeFresh(const QString& aRelay, const QString& aAddress, const QString& aMac,
                                        qint64 aMaxAgeMs)
{
    if (!aRelay.isEmpty())
        return TProbeVerdict{};
    // A negative age means no limit to Gather, so it is raised to 0, the strictest value.
    return DecideMachineState(Gather(aAddress, qMax<qint64>(0, aMaxAgeMs)), aMac);
}

namespace {

bool Resolves(const QString& aName)
{
    return !LookUpHost(aName).Addresses.isEmpty();
}

} // namespace

void CheckMachineAddress(const QString& aAddress)
{
    const QString text = aAddress.trimmed();
    if (text.isEmpty() || IsIpAddress(text))
        return;
    // The dot is tested first, so that only a name of one label costs a lookup, which may block
    // the caller.
    if (IsHostName(text) && (text.contains(u'.') || Resolves(text)))
        return;
    throw ERouzelFavouriteException(
        gettext(QStringLiteral("The machine's address must be an IP address or a host name: %1")).arg(text));
}
