#pragma once

#include "platform/net/SocketAddress.h"

// A stream connection (TCP, or a local socket) begun without blocking, to
// learn whether something listens there; the connection is closed once that
// is known.
class TStreamConnect
{
public:
    enum TResult
    {
        Connected, // accepted
        Refused,   // nothing listens, but the host answered
        Pending,   // no answer yet
        Failed     // no socket, no route, or the attempt ran into an error
    };

    explicit TStreamConnect(const TSocketAddress& aTo);
    ~TStreamConnect();
    TStreamConnect(TStreamConnect&& aOther) noexcept;
    TStreamConnect& operator=(TStreamConnect&& aOther) noexcept;
    TStreamConnect(const TStreamConnect&) = delete;
    TStreamConnect& operator=(const TStreamConnect&) = delete;

    TResult Result() const { return FResult; }
    // Waits up to aMs for a pending attempt to end; Pending when it did not.
    TResult Wait(int aMs);
    // For a pending attempt whose socket a poll found ready: how it ended.
    TResult Finish();
    // The socket of a pending attempt, for a poll over several; -1 otherwise.
    int Fd() const { return FFd; }

private:
    void Close();

    int FFd = -1;
    TResult FResult = Failed;
};

// Whether a stream connection to aTo is accepted within aTimeoutMs.
bool ConnectsWithin(const TSocketAddress& aTo, int aTimeoutMs);
