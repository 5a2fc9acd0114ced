/*
 * Begins a non-blocking connect and reads off how it ended. The socket is kept only while the
 * result is Pending; every other outcome closes it at once. A caller either uses Wait, or polls Fd
 * itself and then calls Finish.
 */
#include "platform/net/StreamConnect.h"

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

TStreamConnect::TStreamConnect(const TSocketAddress& aTo)
{
#ifdef Q_OS_UNIX
    if (!aTo.IsValid())
        return;
    FFd = ::socket(aTo.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (FFd < 0)
        return;
    if (::connect(FFd, static_cast<const sockaddr*>(aTo.Data()), socklen_t(aTo.Size())) == 0)
        FResult = Connected;
    else if (errno == ECONNREFUSED)
        FResult = Refused;
    else if (errno == EINPROGRESS)
        FResult = Pending;
    // An error not named above, such as a missing route, leaves the initial Failed.
    if (FResult != Pending)
        Close();
#else
    Q_UNUSED(aTo);
#endif
}

TStreamConnect::~TStreamConnect()
{
    Close();
}

TStreamConnect::TStreamConnect(TStreamConnect&& aOther) noexcept
    : FFd(std::exchange(aOther.FFd, -1)), FResult(aOther.FResult)
{
}

// The swap hands the old socket to aOther, whose destructor closes it.
TStreamConnect& TStreamConnect::operator=(TStreamConnect&& aOther) noexcept
{
    std::swap(FFd, aOther.FFd);
    std::swap(FResult, aOther.FResult);
    return *this;
}

void TStreamConnect::Close()
{
#ifdef Q_OS_UNIX
    if (FFd >= 0)
        ::close(FFd);
#endif
    FFd = -1;
}

TStreamConnect::TResult TStreamConnect::Wait(int aMs)
{
#ifdef Q_OS_UNIX
    if (FResult != Pending)
        return FResult;
    pollfd poller{FFd, POLLOUT, 0};
    // A refused attempt also makes the socket ready, so poll returns 1 for failures too and Finish
    // tells them apart.
    if (::poll(&poller, 1, aMs) == 1)
        return Finish();
#else
    Q_UNUSED(aMs);
#endif
    return FResult;
}

TStreamConnect::TResult TStreamConnect::Finish()
{
#ifdef Q_OS_UNIX
    if (FResult != Pending)
        return FResult;
    int error = 0;
    socklen_t length = sizeof error;
    // Needs a socket that poll found ready: while the attempt still runs SO_ERROR is 0 and would
    // read as Connected. Reading it also clears it, hence the stored result.
    if (::getsockopt(FFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    FResult = error == 0 ? Connected : error == ECONNREFUSED ? Refused : Failed;
    Close();
#endif
    return FResult;
}

bool ConnectsWithin(const TSocketAddress& aTo, int aTimeoutMs)
{
    TStreamConnect attempt(aTo);
    return attempt.Wait(aTimeoutMs) == TStreamConnect::Connected;
}
