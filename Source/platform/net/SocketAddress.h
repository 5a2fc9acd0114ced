#pragma once

#include <QByteArray>
#include <QString>

// A socket address as the system's sockaddr bytes: IPv4, IPv6 or a local
// (AF_UNIX) socket.
class TSocketAddress
{
public:
    TSocketAddress() = default;
    // From a sockaddr_in or sockaddr_in6 of aSize bytes.
    TSocketAddress(const void* aAddress, int aSize);
    // A numeric IPv4 or IPv6 address as inet_pton reads it (no scope);
    // invalid for anything else, a host name included.
    static TSocketAddress FromNumeric(const QString& aText);
    // A local socket at aPath; aAbstract for Linux's abstract names, which
    // are the bytes given without a terminating zero. Invalid when the path
    // does not fit.
    static TSocketAddress Local(const QByteArray& aPath, bool aAbstract);

    bool IsValid() const { return !FData.isEmpty(); }
    // AF_INET, AF_INET6 or AF_UNIX; 0 when invalid.
    int Family() const;
    bool IsIPv4() const;
    bool IsIPv6() const;
    bool IsMulticast() const;
    bool IsLoopback() const;    // 127/8 or ::1
    bool IsUnspecified() const; // 0.0.0.0 or ::
    bool IsV4Mapped() const;    // ::ffff:a.b.c.d
    // The IPv4 address in host byte order, also the one an IPv4-mapped IPv6
    // address carries; 0 for any other.
    quint32 Ipv4() const;
    // The address alone in network byte order: 4 bytes or 16; empty for any other.
    QByteArray Bytes() const;
    quint32 ScopeId() const;
    // Numeric form, with "%" and the scope id for a scoped IPv6 address
    // unless aScope is false.
    QString Text(bool aScope = true) const;
    void SetPort(quint16 aPort);

    const void* Data() const { return FData.constData(); }
    int Size() const { return int(FData.size()); }

private:
    QByteArray FData;
};
