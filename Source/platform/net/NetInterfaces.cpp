/*
 * Lists this machine's addresses through getifaddrs, once for each call and with nothing cached,
 * so a changed network shows at the next call. The public functions share one walk over the
 * system's list and differ in what their visitor lets through and copies out. An interface with
 * several addresses gives several entries. When the system cannot be asked the result is empty,
 * just as when nothing fits; on Windows it is empty too.
 */
#include "platform/net/NetInterfaces.h"

#ifdef Q_OS_WIN
QList<TInterfaceAddress> BroadcastAddresses()
{
    return {};
}

QList<TInterfaceAddress> InterfaceAddresses()
{
    return {};
}

QList<TIpv4Network> Ipv4Networks()
{
    return {};
}
#else
#include <arpa/inet.h>
#include <bit>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// Whatever is not AF_INET is read as sockaddr_in6, so callers may pass only these two families;
// the filter in ForEachAddress sees to that.
QString NumericText(const sockaddr* aAddress, const QString& aInterface)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (aAddress->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(aAddress)->sin_addr, buffer, sizeof buffer);
        return QString::fromLatin1(buffer);
    }
    const auto* a6 = reinterpret_cast<const sockaddr_in6*>(aAddress);
    ::inet_ntop(AF_INET6, &a6->sin6_addr, buffer, sizeof buffer);
    QString text = QString::fromLatin1(buffer);
    // Without its scope a link-local address cannot be bound.
    if (IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr))
        text += u'%' + aInterface;
    return text;
}

// Calls aVisit for every address getifaddrs lists.
template <typename TVisit> void ForEachAddress(TVisit&& aVisit)
{
    // The entries live only until freeifaddrs: a visitor has to copy what it keeps. A failing
    // getifaddrs means no visit at all, and the callers then return their empty lists.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_addr && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6))
            aVisit(*i);
    ::freeifaddrs(list);
}

// The interface's broadcast address; an address added without one (as
// "ip addr add" does unless told "brd") gets the one its netmask gives.
QString BroadcastText(const ifaddrs& i)
{
    if (!(i.ifa_flags & IFF_BROADCAST) || i.ifa_addr->sa_family != AF_INET)
        return QString();
    in_addr broadcast{};
    if (i.ifa_broadaddr && i.ifa_broadaddr->sa_family == AF_INET)
        broadcast = reinterpret_cast<const sockaddr_in*>(i.ifa_broadaddr)->sin_addr;
    const in_addr own = reinterpret_cast<const sockaddr_in*>(i.ifa_addr)->sin_addr;
    // Without one, getifaddrs reports nothing or the address itself.
    if ((broadcast.s_addr == 0 || broadcast.s_addr == own.s_addr) && i.ifa_netmask) {
        // Drops the interface's own address, so that a /31 or /32 ends with 0 here and gives an
        // empty text below.
        broadcast.s_addr = 0;
        const quint32 mask = ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_netmask)->sin_addr.s_addr);
        const quint32 address = ntohl(own.s_addr);
        // A /31 or /32 has no broadcast address.
        if ((~mask) > 1)
            broadcast.s_addr = htonl(address | ~mask);
    }
    if (broadcast.s_addr == 0)
        return QString();
    char buffer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &broadcast, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

} // namespace

QList<TInterfaceAddress> BroadcastAddresses()
{
    QList<TInterfaceAddress> result;
    ForEachAddress([&result](const ifaddrs& i) {
        const unsigned flags = i.ifa_flags;
        if (i.ifa_addr->sa_family != AF_INET || !(flags & IFF_UP) || (flags & IFF_LOOPBACK))
            return;
        const QString broadcast = BroadcastText(i);
        if (broadcast.isEmpty())
            return;
        const QString name = QString::fromLocal8Bit(i.ifa_name);
        result.append({name, NumericText(i.ifa_addr, name), broadcast});
    });
    return result;
}

QList<TInterfaceAddress> InterfaceAddresses()
{
    QList<TInterfaceAddress> result;
    ForEachAddress([&result](const ifaddrs& i) {
        const QString name = QString::fromLocal8Bit(i.ifa_name);
        // Takes the broadcast address as reported, without deriving one from the netmask as
        // BroadcastText does. The flag has to be asked first: on Linux the same field holds the
        // peer's address on a point-to-point link.
        const bool broadcast = i.ifa_addr->sa_family == AF_INET && (i.ifa_flags & IFF_BROADCAST) && i.ifa_broadaddr;
        result.append(
            {name, NumericText(i.ifa_addr, name), broadcast ? NumericText(i.ifa_broadaddr, name) : QString()});
    });
    return result;
}

QList<TIpv4Network> Ipv4Networks()
{
    QList<TIpv4Network> result;
    ForEachAddress([&result](const ifaddrs& i) {
        if (i.ifa_addr->sa_family != AF_INET || !i.ifa_netmask)
            return;
        if (!(i.ifa_flags & IFF_UP) || (i.ifa_flags & IFF_LOOPBACK))
            return;
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_addr)->sin_addr.s_addr);
        const quint32 mask = ntohl(reinterpret_cast<const sockaddr_in*>(i.ifa_netmask)->sin_addr.s_addr);
        result.append({QString::fromLocal8Bit(i.ifa_name), address, std::popcount(mask)});
    });
    return result;
}
#endif
