/*
 * Keeps a socket address as the raw sockaddr bytes the system calls take, and answers questions
 * about it by reading those bytes as the structure their family names. An empty byte array is the
 * invalid address: its family is 0, so the tests by family come out false and the numeric getters
 * give 0 or nothing. Addresses and ports are stored in network byte order and converted on the way
 * in or out.
 */
#include "platform/net/SocketAddress.h"

#include <cstddef>
#include <cstring>

#ifdef Q_OS_WIN
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#endif

namespace {

// V6 and V4 only reinterpret the bytes; the family must have been checked before.
const sockaddr_in6* V6(const QByteArray& aData)
{
    return reinterpret_cast<const sockaddr_in6*>(aData.constData());
}

const sockaddr_in* V4(const QByteArray& aData)
{
    return reinterpret_cast<const sockaddr_in*>(aData.constData());
}

} // namespace

TSocketAddress::TSocketAddress(const void* aAddress, int aSize) : FData(static_cast<const char*>(aAddress), aSize) {}

TSocketAddress TSocketAddress::FromNumeric(const QString& aText)
{
    const QByteArray text = aText.toLatin1();
    sockaddr_in v4{};
    // inet_pton takes no scope, so "fe80::1%eth0" fails both attempts. The port stays 0 until
    // SetPort.
    if (::inet_pton(AF_INET, text.constData(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return TSocketAddress(&v4, sizeof v4);
    }
    sockaddr_in6 v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return TSocketAddress(&v6, sizeof v6);
    }
    return TSocketAddress();
}

TSocketAddress TSocketAddress::Local(const QByteArray& aPath, bool aAbstract)
{
#ifdef Q_OS_WIN
    Q_UNUSED(aPath);
    Q_UNUSED(aAbstract);
    return TSocketAddress();
#else
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = aAbstract ? 1 : 0;
    // Leaves room for one byte more than the name, the terminating zero of a path or the leading
    // zero of an abstract name: a sun_path of 108 bytes takes a path of up to 107 bytes and an
    // abstract name of up to 106.
    if (size_t(aPath.size()) + offset >= sizeof address.sun_path)
        return TSocketAddress();
    std::memcpy(address.sun_path + offset, aPath.constData(), size_t(aPath.size()));
    // The length has to be exact, because an abstract name is as long as the length says and
    // trailing zeros would belong to it. With sun_path at offset 2, the path "/tmp/s" gives 2 + 6
    // + 1 = 9 and the abstract name "abc" gives 2 + 1 + 3 = 6.
    const size_t length = offsetof(sockaddr_un, sun_path) + offset + size_t(aPath.size()) + (aAbstract ? 0 : 1);
    return TSocketAddress(&address, int(length));
#endif
}

int TSocketAddress::Family() const
{
    return IsValid() ? reinterpret_cast<const sockaddr*>(FData.constData())->sa_family : 0;
}

bool TSocketAddress::IsIPv4() const
{
    return Family() == AF_INET;
}

bool TSocketAddress::IsIPv6() const
{
    return Family() == AF_INET6;
}

bool TSocketAddress::IsMulticast() const
{
    if (IsIPv6())
        return IN6_IS_ADDR_MULTICAST(&V6(FData)->sin6_addr);
    return Family() == AF_INET && (ntohl(V4(FData)->sin_addr.s_addr) >> 28) == 0xE;
}

bool TSocketAddress::IsLoopback() const
{
    if (IsIPv6())
        return IN6_IS_ADDR_LOOPBACK(&V6(FData)->sin6_addr);
    return Family() == AF_INET && ntohl(V4(FData)->sin_addr.s_addr) >> 24 == 127;
}

bool TSocketAddress::IsUnspecified() const
{
    if (IsIPv6())
        return IN6_IS_ADDR_UNSPECIFIED(&V6(FData)->sin6_addr);
    return Family() == AF_INET && V4(FData)->sin_addr.s_addr == 0;
}

bool TSocketAddress::IsV4Mapped() const
{
    return IsIPv6() && IN6_IS_ADDR_V4MAPPED(&V6(FData)->sin6_addr);
}

quint32 TSocketAddress::Ipv4() const
{
    if (Family() == AF_INET)
        return ntohl(V4(FData)->sin_addr.s_addr);
    if (!IsV4Mapped())
        return 0;
    quint32 v4;
    std::memcpy(&v4, V6(FData)->sin6_addr.s6_addr + 12, 4);
    return ntohl(v4);
}

QByteArray TSocketAddress::Bytes() const
{
    if (IsIPv6())
        return QByteArray(reinterpret_cast<const char*>(&V6(FData)->sin6_addr), 16);
    if (IsIPv4())
        return QByteArray(reinterpret_cast<const char*>(&V4(FData)->sin_addr), 4);
    return QByteArray();
}

quint32 TSocketAddress::ScopeId() const
{
    return IsIPv6() ? V6(FData)->sin6_scope_id : 0;
}

QString TSocketAddress::Text(bool aScope) const
{
    if (!IsValid())
        return QString();
    char buffer[INET6_ADDRSTRLEN] = {};
    if (IsIPv6()) {
        const auto* a = V6(FData);
        ::inet_ntop(AF_INET6, &a->sin6_addr, buffer, sizeof buffer);
        QString text = QString::fromLatin1(buffer);
        // The scope is written as the interface's number, not its name; 0 means no scope.
        if (aScope && a->sin6_scope_id != 0)
            text += u'%' + QString::number(a->sin6_scope_id);
        return text;
    }
    ::inet_ntop(AF_INET, &V4(FData)->sin_addr, buffer, sizeof buffer);
    return QString::fromLatin1(buffer);
}

// Does nothing for an invalid or a local address. FData.data() detaches the bytes first, so copies
// of this address keep their own port.
void TSocketAddress::SetPort(quint16 aPort)
{
    if (IsIPv6())
        reinterpret_cast<sockaddr_in6*>(FData.data())->sin6_port = htons(aPort);
    else if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(FData.data())->sin_port = htons(aPort);
}
