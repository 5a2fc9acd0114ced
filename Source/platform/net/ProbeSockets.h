#pragma once

#include "platform/net/IcmpEcho.h"
#include "platform/net/SocketAddress.h"
#include "platform/net/StreamConnect.h"

#include <memory>
#include <vector>

// The packets of one probe round to one address, and the answers to them
// watched together: an ICMP echo request and TCP connection attempts.
class TProbeSockets
{
public:
    explicit TProbeSockets(const TSocketAddress& aTarget);
    ~TProbeSockets();
    TProbeSockets(const TProbeSockets&) = delete;
    TProbeSockets& operator=(const TProbeSockets&) = delete;

    // Sends the echo request; whether it left.
    bool SendEcho();
    // Begins a connection to aPort: Connected or Refused when the host
    // answered at once, Pending while it may still, Failed when nothing left.
    TStreamConnect::TResult Connect(quint16 aPort);

    struct TAnswers
    {
        bool Echo = false; // an echo reply came back
        bool Tcp = false;  // a connection was accepted or refused
    };
    // Waits up to aMs for news of the requests sent so far.
    TAnswers Wait(int aMs);

private:
    TSocketAddress FTarget;
    std::unique_ptr<TIcmpEcho> FEcho;
    std::vector<TStreamConnect> FConnects;
};
