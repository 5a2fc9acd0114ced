#pragma once

// TCP ports on 127.0.0.1 for the tests of connection attempts: one that
// accepts, one where nothing listens, and one that never answers.

#include <QThread>
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A listening socket; aBacklog 0 and two attempts left waiting in its
// queue make it silent: a further attempt is dropped, never refused.
class TLoopbackListener
{
public:
    explicit TLoopbackListener(bool aSilent = false)
    {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener, aSilent ? 0 : 16) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        FPort = ntohs(address.sin_port);
        if (!aSilent)
            return;
        // Fill the queue; these are never accepted.
        for (int i = 0; i < 2; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
            FClients.push_back(client);
        }
        QThread::msleep(50);
    }
    ~TLoopbackListener()
    {
        for (const int fd : FClients)
            ::close(fd);
        ::close(FListener);
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;
    quint16 Number() const { return FPort; }

private:
    int FListener = -1;
    quint16 FPort = 0;
    std::vector<int> FClients;
};

// A port nothing listens on: one the system handed out a moment ago.
inline quint16 ClosedLoopbackPort()
{
    quint16 port = 0;
    {
        const TLoopbackListener listener;
        port = listener.Number();
    }
    return port;
}
