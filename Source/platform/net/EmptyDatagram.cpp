#include "platform/net/EmptyDatagram.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TEmptyDatagrams::~TEmptyDatagrams()
{
#ifdef Q_OS_UNIX
    if (FSocket >= 0)
        ::close(FSocket);
#endif
}

bool TEmptyDatagrams::Send(quint32 aAddress)
{
#ifdef Q_OS_UNIX
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(aAddress);
    // Each datagram waits on its socket's send buffer until the address
    // answers or fails (three seconds): a full buffer takes a fresh socket.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (FSocket < 0)
            FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (FSocket < 0)
            return false;
        if (::sendto(FSocket, "", 0, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0)
            return true;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)
            return false;
        ::close(FSocket);
        FSocket = -1;
    }
#else
    Q_UNUSED(aAddress);
#endif
    return false;
}
