/*
 * Reads the kernel's neighbour table over rtnetlink, either as one full dump or as a stream of
 * changes. Both ways end in the same entry reader, which turns one message into a TNeighbour and
 * appends it if it has an address. For a dump, the message parser reports whether the end has been
 * reached, and the reader takes datagrams until it has. Failures to open, ask for or receive a
 * dump are thrown. Outside Linux the table is empty and waiting for changes just sleeps.
 */
#include "platform/net/Neighbours.h"

#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// True for the states in which the kernel has a link-layer address or needs to resolve none.
// Stale, Delay and Probe count too: the address is known, only its confirmation is old.
bool NeighbourHasMachine(TNeighbourState aState)
{
    switch (aState) {
    case TNeighbourState::Reachable:
    case TNeighbourState::Stale:
    case TNeighbourState::Delay:
    case TNeighbourState::Probe:
    case TNeighbourState::Permanent:
    case TNeighbourState::NoArp:
        return true;
    default:
        return false;
    }
}

QString NeighbourStateName(TNeighbourState aState)
{
    switch (aState) {
    case TNeighbourState::Incomplete:
        return QStringLiteral("incomplete");
    case TNeighbourState::Reachable:
        return QStringLiteral("reachable");
    case TNeighbourState::Stale:
        return QStringLiteral("stale");
    case TNeighbourState::Delay:
        return QStringLiteral("delay");
    case TNeighbourState::Probe:
        return QStringLiteral("probe");
    case TNeighbourState::Failed:
        return QStringLiteral("failed");
    case TNeighbourState::NoArp:
        return QStringLiteral("noarp");
    case TNeighbourState::Permanent:
        return QStringLiteral("permanent");
    case TNeighbourState::None:
        break;
    }
    return QStringLiteral("none");
}

// The first match wins, so the order decides when several bits are set: 0x06 gives Reachable, not
// Stale, while 0x04 alone passes the first four tests and gives Stale.
TNeighbourState NeighbourStateFromBits(unsigned aBits)
{
    // The NUD_* values are stable kernel ABI; spelt out so other systems build.
    if (aBits & 0x80)
        return TNeighbourState::Permanent;
    if (aBits & 0x02)
        return TNeighbourState::Reachable;
    if (aBits & 0x10)
        return TNeighbourState::Probe;
    if (aBits & 0x08)
        return TNeighbourState::Delay;
    if (aBits & 0x04)
        return TNeighbourState::Stale;
    if (aBits & 0x40)
        return TNeighbourState::NoArp;
    if (aBits & 0x01)
        return TNeighbourState::Incomplete;
    if (aBits & 0x20)
        return TNeighbourState::Failed;
    return TNeighbourState::None;
}

QString MacText(const unsigned char* aBytes, int aLength)
{
    // Other lengths, such as the 20 bytes of InfiniBand, give an empty text.
    if (aLength != 6)
        return QString();
    static const char16_t digits[] = u"0123456789ABCDEF";
    QString text;
    text.reserve(17);
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += u':';
        text += QChar(digits[aBytes[i] >> 4]);
        text += QChar(digits[aBytes[i] & 15]);
    }
    return text;
}

#ifdef Q_OS_LINUX

namespace {

class TNetlinkSocket
{
public:
    TNetlinkSocket() : FFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~TNetlinkSocket()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TNetlinkSocket(const TNetlinkSocket&) = delete;
    TNetlinkSocket& operator=(const TNetlinkSocket&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

[[noreturn]] void RaiseNetlinkError(int aError)
{
    throw ENeighbourTableException(
        QStringLiteral("The neighbour table could not be read: %1").arg(QString::fromLocal8Bit(std::strerror(aError))));
}

void ReadEntry(const nlmsghdr* aHeader, QList<TNeighbour>& aTable)
{
    // A message too short for its fixed part is no entry.
    if (aHeader->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return;
    const auto* entry = static_cast<const ndmsg*>(NLMSG_DATA(aHeader));
    if (entry->ndm_family != AF_INET && entry->ndm_family != AF_INET6)
        return;
    TNeighbour neighbour;
    neighbour.Family = entry->ndm_family;
    neighbour.InterfaceIndex = entry->ndm_ifindex;
    neighbour.State = NeighbourStateFromBits(entry->ndm_state);
    // What is left for attributes after the 16-byte header and the 12-byte ndmsg: a message of 76
    // bytes leaves 48. RTA_NEXT lowers it by each padded attribute, and RTA_OK ends the loop when
    // the next does not fit.
    int length = int(aHeader->nlmsg_len) - int(NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto* attribute =
             reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(entry) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        const auto* data = static_cast<const unsigned char*>(RTA_DATA(attribute));
        const int size = int(RTA_PAYLOAD(attribute));
        if (attribute->rta_type == NDA_DST) {
            // inet_ntop reads 4 or 16 bytes by family alone, so the size has to be checked first.
            const int expected = entry->ndm_family == AF_INET ? 4 : 16;
            char text[INET6_ADDRSTRLEN] = {};
            if (size == expected && ::inet_ntop(entry->ndm_family, data, text, sizeof text))
                neighbour.Address = QString::fromLatin1(text);
        } else if (attribute->rta_type == NDA_LLADDR) {
            neighbour.Mac = MacText(data, size);
        } else if (attribute->rta_type == NDA_CACHEINFO && size >= int(sizeof(nda_cacheinfo))) {
            nda_cacheinfo times;
            std::memcpy(&times, data, sizeof times);
            // In clock ticks (USER_HZ).
            static const long ticks = ::sysconf(_SC_CLK_TCK);
            // With 100 ticks a second, 250 ticks become 2500 ms. The product is made in 64 bits,
            // as 32 would overflow after about twelve hours.
            if (ticks > 0)
                neighbour.ConfirmedMsAgo = qint64(times.ndm_confirmed) * 1000 / ticks;
        }
    }
    if (!neighbour.Address.isEmpty())
        aTable.append(neighbour);
}

// NLMSG_OK without the macro's comparison of signed and unsigned lengths.
bool MessageFits(const nlmsghdr* aHeader, qsizetype aLength)
{
    // nlmsg_len may be read only once a whole header is there. Its lower bound keeps the loops
    // moving: a message claiming length 0 would be read again and again.
    return aLength >= qsizetype(sizeof(nlmsghdr)) && aHeader->nlmsg_len >= sizeof(nlmsghdr) &&
           aHeader->nlmsg_len <= quint64(aLength);
}

} // namespace

// Takes one datagram, whose start must be aligned for nlmsghdr. True means the dump is over, false
// that another datagram is needed; entries read up to then stay in aTable either way, and also
// when an error message throws.
bool ParseNeighbourMessages(const char* aData, qsizetype aLength, QList<TNeighbour>& aTable)
{
    qsizetype offset = 0;
    while (offset < aLength) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(aData + offset);
        const qsizetype left = aLength - offset;
        if (!MessageFits(header, left))
            return false;
        if (header->nlmsg_type == NLMSG_DONE)
            return true;
        if (header->nlmsg_type == NLMSG_ERROR) {
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                RaiseNetlinkError(EPROTO);
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
            if (error->error == 0)
                return true;
            // A negative errno; anything else (INT_MIN included) is no errno.
            RaiseNetlinkError(error->error < 0 && error->error > -4096 ? -error->error : EPROTO);
        }
        if (header->nlmsg_type == RTM_NEWNEIGH)
            ReadEntry(header, aTable);
        // Messages start at multiples of four, so one of 61 bytes moves the offset by 64. After
        // the last one this may exceed aLength, which ends the loop too.
        offset += qsizetype(NLMSG_ALIGN(header->nlmsg_len));
    }
    return false;
}

QList<TNeighbour> ReadNeighbourTable()
{
    const TNetlinkSocket socket;
    if (socket.Fd() < 0)
        RaiseNetlinkError(errno);
    struct
    {
        nlmsghdr Header;
        ndmsg Body;
    } request{};
    request.Header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.Header.nlmsg_type = RTM_GETNEIGH;
    request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.Header.nlmsg_seq = 1;
    request.Body.ndm_family = AF_UNSPEC;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Fd(), &request, request.Header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        RaiseNetlinkError(errno);

    QList<TNeighbour> table;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t received =
            ::recvfrom(socket.Fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            RaiseNetlinkError(errno);
        }
        if (received == 0)
            return table;
        // Only the kernel speaks for the table; another process may send to
        // our port too.
        if (fromLength < sizeof from || from.nl_family != AF_NETLINK || from.nl_pid != 0)
            continue;
        if (ParseNeighbourMessages(buffer, qsizetype(received), table))
            return table;
    }
}

TNeighbourEvents::TNeighbourEvents()
{
    // Read empties the socket until it would block, so it must not block.
    FFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (FFd < 0)
        RaiseNetlinkError(errno);
    // A scan of a /22 brings a thousand changes within seconds.
    int size = 1 << 20;
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // nl_groups is a bit mask while groups count from 1: RTNLGRP_NEIGH is 3, so bit 2 is set, the
    // value 4.
    local.nl_groups = 1u << (RTNLGRP_NEIGH - 1);
    if (::bind(FFd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The destructor does not run for a constructor that throws, so the socket is closed here,
        // with errno kept first because close may change it.
        const int error = errno;
        ::close(FFd);
        FFd = -1;
        RaiseNetlinkError(error);
    }
}

TNeighbourEvents::~TNeighbourEvents()
{
    if (FFd >= 0)
        ::close(FFd);
}

// Reports a loss once and forgets it. The lost changes do not come again, so after a true only a
// new read of the table shows them.
bool TNeighbourEvents::TakeOverflow()
{
    return std::exchange(FOverflow, false);
}

QList<TNeighbour> TNeighbourEvents::Read(int aTimeoutMs)
{
    QList<TNeighbour> changed;
    pollfd waiting{FFd, POLLIN, 0};
    // Waits only for the first message. A timeout or an interrupted wait gives an empty list.
    if (::poll(&waiting, 1, qMax(0, aTimeoutMs)) <= 0)
        return changed;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received =
            ::recvfrom(FFd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                // The kernel dropped changes because the buffer was full. Receiving the error
                // clears it, so the next call goes on with what is still queued.
                FOverflow = true;
                continue;
            }
            return changed; // EAGAIN: all news read
        }
        // Only the kernel speaks for the table; another process could send here.
        if (sender.nl_pid != 0)
            continue;
        int length = int(received);
        // One datagram can hold several messages. Removals are passed over, and a neighbour that
        // changed twice is listed twice, in order of arrival.
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer); MessageFits(header, length);
             header = NLMSG_NEXT(header, length))
            if (header->nlmsg_type == RTM_NEWNEIGH)
                ReadEntry(header, changed);
    }
}

#else

bool ParseNeighbourMessages(const char*, qsizetype, QList<TNeighbour>&)
{
    return true;
}

QList<TNeighbour> ReadNeighbourTable()
{
    return {};
}

TNeighbourEvents::TNeighbourEvents() = default;
TNeighbourEvents::~TNeighbourEvents() = default;

QList<TNeighbour> TNeighbourEvents::Read(int aTimeoutMs)
{
    // Keeps a caller that loops on Read from spinning.
    QThread::msleep(ulong(qMax(0, aTimeoutMs)));
    return {};
}

bool TNeighbourEvents::TakeOverflow()
{
    return false;
}

#endif
