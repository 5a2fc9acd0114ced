/*
 * Finds out whether a machine answers at an address and whether it is the one with the expected
 * MAC. Probe calls Gather, which sends an ICMP echo, tries TCP ports one after another until
 * something answers or time runs out, and then looks the address up in the neighbour table.
 * DecideMachineState turns this evidence into a verdict without touching the network.
 * CheckMachineAddress stands apart: it judges whether a text can be a machine's address.
 */
#include "MachineProbe.h"

#include "../platform/Catalog.h"
#include "uRouzelFavourite.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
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

// Gives the form in which MACs are compared here: 00-1a-2b-3c-4d-5e becomes 00:1A:2B:3C:4D:5E. It
// does not check that the text is a MAC.
QString NormalizedMac(const QString& aMac)
{
    QString text = aMac.toUpper();
    text.replace(u'-', u':');
    return text;
}

// The order of the checks is the rule: the MAC first, then an answer, then a failed neighbour
// entry, then whether anything was sent. An answer together with a reachable entry of another MAC
// gives OtherMachine, not Up. A stale entry with the right MAC and no answer ends as Down if a
// probe went out.
TProbeVerdict DecideMachineState(const TProbeEvidence& aEvidence, const QString& aMac)
{
    const bool answered = aEvidence.TcpAnswered || aEvidence.EchoAnswered;
    const QString answerHow = aEvidence.EchoAnswered ? QStringLiteral("ICMP echo") : QStringLiteral("TCP");
    if (aEvidence.Neighbour && !aEvidence.Neighbour->Mac.isEmpty() && NeighbourHasMachine(aEvidence.Neighbour->State)) {
        const TNeighbour& entry = *aEvidence.Neighbour;
        // Permanent and NoArp entries tell whose address it is, not that the machine is running.
        // They can prove another machine, but only Reachable gives Up below.
        const bool confirmed = entry.State == TNeighbourState::Reachable || entry.State == TNeighbourState::Permanent ||
                               entry.State == TNeighbourState::NoArp;
        if (entry.Mac != NormalizedMac(aMac)) {
            // A stale entry of another machine may be a leftover that the
            // kernel is still checking; only a confirmed one or an answer counts.
            if (confirmed || answered)
                return {TMachineState::OtherMachine, QStringLiteral("neighbour table"), entry.Mac};
        } else if (entry.State == TNeighbourState::Reachable) {
            return {TMachineState::Up, QStringLiteral("neighbour table"), QString()};
        }
    }
    if (answered)
        return {TMachineState::Up, answerHow, QString()};
    // Comes after the answers, so an answer outweighs a failed entry.
    if (aEvidence.Neighbour && (aEvidence.Neighbour->State == TNeighbourState::Failed ||
                                aEvidence.Neighbour->State == TNeighbourState::Incomplete))
        return {TMachineState::Down, QStringLiteral("neighbour table"), QString()};
    // If nothing went out, for example because the name did not resolve, silence proves nothing:
    // Unknown, not Down.
    if (!aEvidence.Sent)
        return {TMachineState::Unknown, QString(), QString()};
    return {TMachineState::Down, QStringLiteral("no answer"), QString()};
}

#ifdef Q_OS_UNIX

namespace {

// Owns one descriptor, or none at -1, and closes it on destruction, so each way out of Gather
// releases its sockets. The declared moves rule out copies, which would close a descriptor twice.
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
        // The old descriptor passes to the right-hand side and is closed with it. Assigning
        // TSocket() therefore closes a socket and leaves -1 behind.
        std::swap(FFd, aOther.FFd);
        return *this;
    }
    int Fd() const { return FFd; }

private:
    int FFd;
};

// The storage fits IPv4 and IPv6, while Length keeps the real size for the socket calls. Text is
// the numeric address that is matched against the neighbour table.
struct TResolved
{
    sockaddr_storage Address{};
    socklen_t Length = 0;
    QString Text;
};

// Takes the first address the resolver returns and ignores the rest, so a name with several
// addresses is probed at one only.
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
    // The empty socket tells Gather that no echo is under way, and aSent keeps its value.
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
    // The first byte is the ICMP type: 0 is an echo reply in IPv4, 129 in IPv6.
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
    const bool v4 = target->Address.ss_family == AF_INET;

    QElapsedTimer clock;
    clock.start();
    // The two vectors run in parallel: entry i of isEcho describes socket i. Both must grow
    // together, and a finished socket is emptied in place instead of erased.
    std::vector<TSocket> sockets;
    std::vector<bool> isEcho;
    sockets.push_back(SendEcho(*target, evidence.Sent));
    isEcho.push_back(true);
    qsizetype nextPort = 0;
    // An echo under way gets a head start of SpacingMs before the first port; without one, TCP
    // begins at once.
    qint64 nextSend = sockets.back().Fd() >= 0 ? SpacingMs : 0;
    qint64 deadline = -1;

    while (!evidence.TcpAnswered && !evidence.EchoAnswered) {
        if (FCancelled)
            return evidence;
        const qint64 now = clock.elapsed();
        // One port per pass, at least SpacingMs apart. If that were 50, the connects after an echo
        // would start at about 50, 100 and 150 ms, and AnswerWaitMs would count from the last.
        if (nextPort < Ports.size() && now >= nextSend) {
            TResolved to = *target;
            SetPort(to, Ports[nextPort++]);
            TSocket socket(::socket(to.Address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (socket.Fd() >= 0) {
                const int rc = ::connect(socket.Fd(), reinterpret_cast<sockaddr*>(&to.Address), to.Length);
                // A refusal counts like a connection, since something at the address had to send
                // it.
                if (rc == 0 || errno == ECONNREFUSED) {
                    evidence.Sent = evidence.TcpAnswered = true;
                    break;
                }
                // The usual result of a non-blocking connect: the socket is kept until poll
                // reports it. After any other error it closes at the end of this block.
                if (errno == EINPROGRESS) {
                    evidence.Sent = true;
                    sockets.push_back(std::move(socket));
                    isEcho.push_back(false);
                }
            }
            nextSend = now + SpacingMs;
            if (nextPort == Ports.size())
                deadline = now + AnswerWaitMs;
            continue;
        }
        // Sets the deadline when there is no port to try at all; otherwise the last port has set
        // it.
        if (nextPort == Ports.size() && deadline < 0)
            deadline = now + AnswerWaitMs;
        const qint64 until = nextPort < Ports.size() ? nextSend : deadline;
        if (now >= until && nextPort == Ports.size())
            break;
        std::vector<pollfd> polls;
        for (const TSocket& s : sockets)
            polls.push_back(pollfd{s.Fd(), short(s.Fd() >= 0 ? POLLIN | POLLOUT : 0), 0});
        // An echo socket waits for input only. It is writable almost all the time, so POLLOUT
        // would make poll return at once, over and over.
        for (size_t i = 0; i < polls.size(); ++i)
            if (isEcho[i])
                polls[i].events = polls[i].fd >= 0 ? POLLIN : 0;
        // In short slices, so that a cancel is seen soon.
        if (::poll(polls.data(), nfds_t(polls.size()), int(qMin<qint64>(until - now, 100))) <= 0)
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
            // SO_ERROR holds the outcome of the connect, with 0 for success.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(polls[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error == 0 || error == ECONNREFUSED)
                evidence.TcpAnswered = true;
            // Anything else (no route, resolution failed) ends this socket.
            sockets[i] = TSocket();
        }
    }

    // Read after the packets, because sending them is what makes the kernel look up the MAC and
    // fill in the entry.
    try {
        for (const TNeighbour& entry : ReadNeighbourTable())
            if (entry.Address == target->Text) {
                evidence.Neighbour = entry;
                break;
            }
    } catch (const ENeighbourTableException&) {
        // Without the table the answers alone decide.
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
    // The zone must have 1 to 15 characters. In fe80::1%eth0 the sign is at 7 and the size is 12,
    // so neither test applies and the part before it is checked as IPv6.
    if (zone >= 0 && (zone + 1 >= aText.size() || zone + 1 + 15 < aText.size()))
        return false;
    return ::inet_pton(AF_INET6, v6.constData(), buffer) == 1;
}

bool IsHostName(const QString& aText)
{
    QString name = aText;
    // One final dot is allowed and is cut before the length is measured.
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
    // A name with a dot passes on its form alone, without a lookup, so it can be entered offline.
    // A single label such as nas must resolve now.
    if (IsHostName(text) && (text.contains(u'.') || Resolves(text)))
        return;
    throw ERouzelFavouriteException(
        gettext(QStringLiteral("The machine's address must be an IP address or a host name: %1")).arg(text));
}
