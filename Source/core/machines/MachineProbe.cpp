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
        if (!answered)
            return {TMachineState::Unsettled, QStringLiteral("neighbour table"), QString()};
    }
    if (answered)
        return {TMachineState::Up, answerHow, QString()};
    if (aEvidence.Sent && aEvidence.Neighbour &&
        (aEvidence.Neighbour->State == TNeighbourState::Failed ||
         aEvidence.Neighbour->State == TNeighbourState::Incomplete))
        return {TMachineState::Down, QStringLiteral("neighbour table"), QString()};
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

TPacketBudget::TPacketBudget(int aPacketsPerSecond) : FIntervalUs(1000000 / qMax(1, aPacketsPerSecond)) {}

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
        const qint64 start = SteadyMs();
        QHash<QString, TNeighbour> table;
        try {
            for (const TNeighbour& entry : ReadTable())
                if (!table.contains(entry.Address))
                    table.insert(entry.Address, entry);
        } catch (const ENeighbourTableException&) {
            // Without the table the answers alone decide.
        }
        FTable = std::move(table);
        FTableReadAtMs = start;
    }
    const auto it = FTable.constFind(aAddress);
    return it == FTable.cend() ? std::nullopt : std::optional<TNeighbour>(*it);
}

#ifdef Q_OS_UNIX

TProbeEvidence TNetworkProbe::Gather(const QString& aAddress, qint64 aMaxAgeMs)
{
    TProbeEvidence evidence;
    if (FCancelled)
        return evidence;
    const QList<TSocketAddress> found = LookUpHost(aAddress.trimmed()).Addresses;
    if (found.isEmpty())
        return evidence;
    const TSocketAddress& target = found.first();
    if (!IsMachineAddress(target) && !(LoopbackAllowed && target.IsLoopback())) {
        evidence.NoMachineAddress = true;
        return evidence;
    }
    // As the neighbour table writes it: no scope.
    const QString targetText = target.Text(false);

    // A machine the kernel confirmed lately needs no packet.
    const qint64 start = SteadyMs();
    const auto held = [](const TNeighbour& aEntry) {
        return aEntry.State == TNeighbourState::Reachable || aEntry.State == TNeighbourState::Permanent ||
               aEntry.State == TNeighbourState::NoArp;
    };
    // Whether the entry, from a table read within TableAgeMs, was confirmed
    // inside the time that may say up.
    const auto recent = [&](const TNeighbour& aEntry, qint64 aNow) {
        return aMaxAgeMs < 0 ||
               (aEntry.ConfirmedMsAgo >= 0 && aEntry.ConfirmedMsAgo + TableAgeMs < aMaxAgeMs + (aNow - start));
    };
    evidence.Neighbour = TableEntry(targetText, start - TableAgeMs);
    if (evidence.Neighbour && held(*evidence.Neighbour) && recent(*evidence.Neighbour, start))
        return evidence;

    TProbeSockets sockets(target);
    const auto connectTo = [&](quint16 aPort) {
        switch (sockets.Connect(aPort)) {
        case TStreamConnect::Connected:
        case TStreamConnect::Refused:
            evidence.Sent = evidence.TcpAnswered = true;
            break;
        case TStreamConnect::Pending:
            evidence.Sent = true;
            break;
        case TStreamConnect::Failed:
            break;
        }
    };

    // The one packet that makes the kernel resolve the address.
    if (!Budget.Take(FCancelled))
        return evidence;
    evidence.Sent = sockets.SendEcho();
    qsizetype nextPort = 0;
    if (!evidence.Sent && !Ports.isEmpty())
        connectTo(Ports[nextPort++]);
    if (!evidence.Sent)
        return evidence;
    const qint64 sent = SteadyMs();
    const qint64 limit = sent + RoundLimitMs;
    qint64 nextSend = -1;   // the next TCP attempt, once the address turned out to be routed
    qint64 answerWait = -1; // after the last attempt
    bool routed = false;
    // The kernel will not check an entry it holds for confirmed: only answers tell.
    bool answersOnly = false;

    while (!evidence.TcpAnswered && !evidence.EchoAnswered) {
        if (FCancelled)
            return evidence;
        const qint64 now = SteadyMs();
        if (now >= limit || (answerWait >= 0 && now >= answerWait))
            break;
        // The table, read after our packet left.
        if (!routed && now - sent >= TableAgeMs) {
            evidence.Neighbour = TableEntry(targetText, qMax(now - TableAgeMs, sent + 1));
            const TNeighbour* entry = evidence.Neighbour ? &*evidence.Neighbour : nullptr;
            if (entry) {
                if (NeighbourHasMachine(entry->State) && entry->ConfirmedMsAgo >= 0 &&
                    entry->ConfirmedMsAgo < now - sent) {
                    evidence.ConfirmedInRound = true;
                    break;
                }
                if (held(*entry) && recent(*entry, now))
                    break;
                if (held(*entry) && !answersOnly) {
                    answersOnly = true;
                    nextSend = now;
                }
                // Our resolution failed, or its first request went unanswered.
                if (entry->State == TNeighbourState::Failed ||
                    (entry->State == TNeighbourState::Incomplete && now - sent >= IncompleteMs))
                    break;
            } else if (evidence.Sent) {
                // No entry of its own: behind a router, where only answers tell.
                routed = true;
                nextSend = now;
            }
        }
        const bool asking = routed || answersOnly;
        if (asking && nextPort < Ports.size() && now >= nextSend) {
            if (!Budget.Take(FCancelled))
                return evidence;
            connectTo(Ports[nextPort++]);
            nextSend = SteadyMs() + SpacingMs;
            if (nextPort == Ports.size())
                answerWait = SteadyMs() + AnswerWaitMs;
            continue;
        }
        if (asking && nextPort == Ports.size() && answerWait < 0)
            answerWait = now + AnswerWaitMs;
        // In short slices, so that a cancel and the table are seen soon.
        const TProbeSockets::TAnswers answers = sockets.Wait(100);
        if (answers.Echo)
            evidence.EchoAnswered = true;
        if (answers.Tcp)
            evidence.TcpAnswered = true;
    }
    // The entry as the round ends, for the decision.
    if (!routed) {
        const qint64 now = SteadyMs();
        std::optional<TNeighbour> last = TableEntry(targetText, qMax(now - TableAgeMs, sent + 1));
        if (last) {
            if (NeighbourHasMachine(last->State) && last->ConfirmedMsAgo >= 0 && last->ConfirmedMsAgo < now - sent)
                evidence.ConfirmedInRound = true;
            evidence.Neighbour = last;
            // Older than what may say up, and not confirmed since: it says nothing.
            if (!evidence.ConfirmedInRound && held(*last) && !recent(*last, now))
                evidence.Neighbour.reset();
        }
    }
    return evidence;
}

#else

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
    if (IsHostName(text) && (text.contains(u'.') || Resolves(text)))
        return;
    throw ERouzelFavouriteException(
        gettext(QStringLiteral("The machine's address must be an IP address or a host name: %1")).arg(text));
}
