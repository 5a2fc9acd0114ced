/*
 * Sends a single ICMP echo request while the object is built, then lets the caller look for the
 * answer without waiting. A failure on the way throws nothing: the flag for the sent request just
 * stays false. Once the socket is closed, or where none was made, a read finds nothing.
 */
#include "platform/net/IcmpEcho.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TIcmpEcho::TIcmpEcho(const TSocketAddress& aTo)
{
#ifdef Q_OS_UNIX
    if (!aTo.IsValid())
        return;
    FV4 = !aTo.IsIPv6();
    FFd = ::socket(aTo.Family(), SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   FV4 ? int(IPPROTO_ICMP) : int(IPPROTO_ICMPV6));
    if (FFd < 0)
        return;
    TSocketAddress to = aTo;
    to.SetPort(0);
    // Type, code, checksum, identifier, sequence: the kernel fills in the
    // identifier and the checksum.
    unsigned char request[16] = {
        static_cast<unsigned char>(FV4 ? 8 : 128), 0, 0, 0, 0, 0, 0, 1, 'r', 'o', 'u', 'z', 'e', 'l', 0, 0};
    FSent = ::sendto(FFd, request, sizeof request, 0, static_cast<const sockaddr*>(to.Data()), socklen_t(to.Size())) ==
            ssize_t(sizeof request);
#else
    Q_UNUSED(aTo);
#endif
}

TIcmpEcho::~TIcmpEcho()
{
    Close();
}

void TIcmpEcho::Close()
{
#ifdef Q_OS_UNIX
    if (FFd >= 0)
        ::close(FFd);
#endif
    FFd = -1;
}

TIcmpEcho::TReply TIcmpEcho::Read()
{
#ifdef Q_OS_UNIX
    if (FFd < 0)
        return Nothing;
    unsigned char reply[256];
    const ssize_t n = ::recv(FFd, reply, sizeof reply, 0);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? Nothing : Error;
    // A datagram ICMP socket delivers no IP header, so the type comes first: 0 for an echo reply,
    // 129 for ICMPv6.
    return n > 0 && reply[0] == (FV4 ? 0 : 129) ? Reply : Nothing;
#else
    return Nothing;
#endif
}
