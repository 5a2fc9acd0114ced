#include "core/machines/MachineProbe.h"

#include "platform/text/Catalog.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

} // namespace

#ifdef Q_OS_UNIX

namespace {

bool IsMachineAddressV4(quint32 aAddress)
{
    const quint32 top = aAddress >> 24;
    // 0/8 is "this network", 127/8 loopback, 224/4 multicast.
    return top != 0 && top != 127 && (aAddress >> 28) != 0xE && aAddress != 0xFFFFFFFF;
}

bool IsMachineAddress(const sockaddr_storage& aAddress)
{
    if (aAddress.ss_family == AF_INET)
        return IsMachineAddressV4(ntohl(reinterpret_cast<const sockaddr_in*>(&aAddress)->sin_addr.s_addr));
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&aAddress)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        quint32 v4;
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return IsMachineAddressV4(ntohl(v4));
    }
    return !IN6_IS_ADDR_UNSPECIFIED(&v6) && !IN6_IS_ADDR_LOOPBACK(&v6) && !IN6_IS_ADDR_MULTICAST(&v6);
}

bool IsLoopback(const sockaddr_storage& aAddress)
{
    if (aAddress.ss_family == AF_INET)
        return ntohl(reinterpret_cast<const sockaddr_in*>(&aAddress)->sin_addr.s_addr) >> 24 == 127;
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(&aAddress)->sin6_addr);
}

} // namespace

bool IsMachineAddress(const QString& aNumericAddress)
{
    const QByteArray text = aNumericAddress.trimmed().toLatin1();
    sockaddr_storage address{};
    if (::inet_pton(AF_INET, text.constData(), &reinterpret_cast<sockaddr_in*>(&address)->sin_addr) == 1)
        address.ss_family = AF_INET;
    else if (::inet_pton(AF_INET6, text.constData(), &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr) == 1)
        address.ss_family = AF_INET6;
    else
        return true; // a host name: checked once resolved
    return IsMachineAddress(address);
}

#else

bool IsMachineAddress(const QString&)
{
    return true;
}

#endif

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

namespace {

class TSocket
{
public:
    explicit TSocket(int aFd = -1) : FFd(aFd) {}
    ~TSocket()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TSocket(TSocket&& aOther) noexcept : FFd(aOther.FFd) { aOther.FFd = -1; }
    TSocket& operator=(TSocket&& aOther) noexcept
    {
        std::swap(FFd, aOther.FFd);
        return *this;
    }
    int Fd() const { return FFd; }

private:
    int FFd;
};

struct TResolved
{
    sockaddr_storage Address{};
    socklen_t Length = 0;
    QString Text;
};

std::optional<TResolved> Resolve(const QString& aAddress)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(aAddress.toUtf8().constData(), nullptr, &hints, &list) != 0 || !list)
        return std::nullopt;
    TResolved result;
    std::memcpy(&result.Address, list->ai_addr, list->ai_addrlen);
    result.Length = list->ai_addrlen;
    ::freeaddrinfo(list);
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = result.Address.ss_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&result.Address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&result.Address)->sin6_addr);
    ::inet_ntop(result.Address.ss_family, raw, text, sizeof text);
    result.Text = QString::fromLatin1(text);
    return result;
}

void SetPort(TResolved& aTarget, quint16 aPort)
{
    if (aTarget.Address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&aTarget.Address)->sin_port = htons(aPort);
    else
        reinterpret_cast<sockaddr_in6*>(&aTarget.Address)->sin6_port = htons(aPort);
}

// An echo request over an unprivileged ICMP socket; none where the system
// does not allow them.
TSocket SendEcho(TResolved aTarget, bool& aSent)
{
    const bool v4 = aTarget.Address.ss_family == AF_INET;
    TSocket socket(::socket(aTarget.Address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            v4 ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6)));
    if (socket.Fd() < 0)
        return socket;
    SetPort(aTarget, 0);
    // Type, code, checksum, identifier, sequence: the kernel fills in the
    // identifier and the checksum.
    unsigned char request[16] = {
        static_cast<unsigned char>(v4 ? 8 : 128), 0, 0, 0, 0, 0, 0, 1, 'r', 'o', 'u', 'z', 'e', 'l', 0, 0};
    if (::sendto(socket.Fd(), request, sizeof request, 0, reinterpret_cast<sockaddr*>(&aTarget.Address),
                 aTarget.Length) == ssize_t(sizeof request))
        aSent = true;
    return socket;
}

// 1 for an echo reply, 0 for anything else, -1 when the socket reports an error.
int ReadEcho(int aFd, bool aV4)
{
    unsigned char reply[256];
    const ssize_t n = ::recv(aFd, reply, sizeof reply, 0);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n > 0 && reply[0] == (aV4 ? 0 : 129) ? 1 : 0;
}

} // namespace

TProbeEvidence TNetworkProbe::Gather(const QString& aAddress)
{
    TProbeEvidence evidence;
    if (FCancelled)
        return evidence;
    std::optional<TResolved> target = Resolve(aAddress.trimmed());
    if (!target)
        return evidence;
    if (!IsMachineAddress(target->Address) && !(LoopbackAllowed && IsLoopback(target->Address))) {
        evidence.NoMachineAddress = true;
        return evidence;
    }
    const bool v4 = target->Address.ss_family == AF_INET;

    // A machine the kernel confirmed lately needs no packet.
    const qint64 start = SteadyMs();
    evidence.Neighbour = TableEntry(target->Text, start - TableAgeMs);
    if (evidence.Neighbour && (evidence.Neighbour->State == TNeighbourState::Reachable ||
                               evidence.Neighbour->State == TNeighbourState::Permanent ||
                               evidence.Neighbour->State == TNeighbourState::NoArp))
        return evidence;

    std::vector<TSocket> sockets;
    std::vector<bool> isEcho;
    const auto connectTo = [&](quint16 aPort) {
        TResolved to = *target;
        SetPort(to, aPort);
        TSocket socket(::socket(to.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (socket.Fd() < 0)
            return;
        const int rc = ::connect(socket.Fd(), reinterpret_cast<sockaddr*>(&to.Address), to.Length);
        if (rc == 0 || errno == ECONNREFUSED) {
            evidence.Sent = evidence.TcpAnswered = true;
        } else if (errno == EINPROGRESS) {
            evidence.Sent = true;
            sockets.push_back(std::move(socket));
            isEcho.push_back(false);
        }
    };

    // The one packet that makes the kernel resolve the address.
    if (!Budget.Take(FCancelled))
        return evidence;
    sockets.push_back(SendEcho(*target, evidence.Sent));
    isEcho.push_back(true);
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

    while (!evidence.TcpAnswered && !evidence.EchoAnswered) {
        if (FCancelled)
            return evidence;
        const qint64 now = SteadyMs();
        if (now >= limit || (answerWait >= 0 && now >= answerWait))
            break;
        // The table, read after our packet left.
        if (!routed && now - sent >= TableAgeMs) {
            evidence.Neighbour = TableEntry(target->Text, qMax(now - TableAgeMs, sent + 1));
            const TNeighbour* entry = evidence.Neighbour ? &*evidence.Neighbour : nullptr;
            if (entry) {
                if (entry->State == TNeighbourState::Reachable || entry->State == TNeighbourState::Permanent ||
                    entry->State == TNeighbourState::NoArp)
                    break;
                if (NeighbourHasMachine(entry->State) && entry->ConfirmedMsAgo >= 0 &&
                    entry->ConfirmedMsAgo < now - sent) {
                    evidence.ConfirmedInRound = true;
                    break;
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
        if (routed && nextPort < Ports.size() && now >= nextSend) {
            if (!Budget.Take(FCancelled))
                return evidence;
            connectTo(Ports[nextPort++]);
            nextSend = SteadyMs() + SpacingMs;
            if (nextPort == Ports.size())
                answerWait = SteadyMs() + AnswerWaitMs;
            continue;
        }
        if (routed && nextPort == Ports.size() && answerWait < 0)
            answerWait = now + AnswerWaitMs;
        std::vector<pollfd> polls;
        for (size_t i = 0; i < sockets.size(); ++i)
            polls.push_back(pollfd{sockets[i].Fd(),
                                   short(sockets[i].Fd() < 0 ? 0
                                         : isEcho[i]         ? POLLIN
                                                             : POLLIN | POLLOUT),
                                   0});
        // In short slices, so that a cancel and the table are seen soon.
        if (::poll(polls.data(), nfds_t(polls.size()), 100) <= 0)
            continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0 || !polls[i].revents)
                continue;
            if (isEcho[i]) {
                const int echo = ReadEcho(polls[i].fd, v4);
                if (echo > 0)
                    evidence.EchoAnswered = true;
                else if (echo < 0)
                    sockets[i] = TSocket();
                continue;
            }
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(polls[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0 || error == ECONNREFUSED)
                evidence.TcpAnswered = true;
            // Anything else (no route, resolution failed) ends this socket.
            sockets[i] = TSocket();
        }
    }
    // The entry as the round ends, for the decision.
    if (!routed) {
        const qint64 now = SteadyMs();
        std::optional<TNeighbour> last = TableEntry(target->Text, qMax(now - TableAgeMs, sent + 1));
        if (last) {
            if (NeighbourHasMachine(last->State) && last->ConfirmedMsAgo >= 0 && last->ConfirmedMsAgo < now - sent)
                evidence.ConfirmedInRound = true;
            evidence.Neighbour = last;
        }
    }
    return evidence;
}

#else

TProbeEvidence TNetworkProbe::Gather(const QString&)
{
    return {};
}

#endif

TProbeVerdict TNetworkProbe::Probe(const QString& aAddress, const QString& aMac)
{
    return DecideMachineState(Gather(aAddress), aMac);
}

namespace {

bool IsIpAddress(const QString& aText)
{
    unsigned char buffer[16];
    const QByteArray v4 = aText.toLatin1();
    if (::inet_pton(AF_INET, v4.constData(), buffer) == 1)
        return true;
    // A zone (fe80::1%eth0) names an interface: one label of its own.
    const qsizetype zone = aText.indexOf(u'%');
    const QByteArray v6 = (zone < 0 ? aText : aText.first(zone)).toLatin1();
    if (zone >= 0 && (zone + 1 >= aText.size() || zone + 1 + 15 < aText.size()))
        return false;
    return ::inet_pton(AF_INET6, v6.constData(), buffer) == 1;
}

bool IsHostName(const QString& aText)
{
    QString name = aText;
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                  c == u'_'))
                return false;
    }
    // 1.2.3 or 300.1.1.1 would be a mistyped address, not a name.
    bool digitsOnly = true;
    for (const QChar c : labels.last())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

bool Resolves(const QString& aName)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const bool found = ::getaddrinfo(aName.toUtf8().constData(), nullptr, &hints, &list) == 0 && list;
    if (list)
        ::freeaddrinfo(list);
    return found;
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
