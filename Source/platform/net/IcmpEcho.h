#pragma once

#include "platform/net/SocketAddress.h"

// One ICMP echo request over an unprivileged echo socket (Linux allows them
// to the groups in net.ipv4.ping_group_range), and its reply.
class TIcmpEcho
{
public:
    enum TReply
    {
        Nothing, // nothing yet, or something that is no echo reply
        Reply,
        Error // the socket reports an error: no reply will come
    };

    // Sends the request to aTo (its port is ignored).
    explicit TIcmpEcho(const TSocketAddress& aTo);
    ~TIcmpEcho();
    TIcmpEcho(const TIcmpEcho&) = delete;
    TIcmpEcho& operator=(const TIcmpEcho&) = delete;

    // Whether the request left; false where the system has no echo socket for us.
    bool Sent() const { return FSent; }
    // Reads what arrived, without waiting.
    TReply Read();
    // The socket for a poll over several; -1 when there is none (any more).
    int Fd() const { return FFd; }
    void Close();

private:
    int FFd = -1;
    bool FSent = false;
    bool FV4 = true;
};
