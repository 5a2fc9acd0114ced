#include "platform/net/ProbeSockets.h"

#ifdef Q_OS_UNIX
#include <poll.h>
#endif

TProbeSockets::TProbeSockets(const TSocketAddress& aTarget) : FTarget(aTarget) {}

TProbeSockets::~TProbeSockets() = default;

bool TProbeSockets::SendEcho()
{
    FEcho = std::make_unique<TIcmpEcho>(FTarget);
    return FEcho->Sent();
}

TStreamConnect::TResult TProbeSockets::Connect(quint16 aPort)
{
    TSocketAddress to = FTarget;
    to.SetPort(aPort);
    TStreamConnect attempt(to);
    const TStreamConnect::TResult result = attempt.Result();
    if (result == TStreamConnect::Pending)
        FConnects.push_back(std::move(attempt));
    return result;
}

TProbeSockets::TAnswers TProbeSockets::Wait(int aMs)
{
    TAnswers answers;
#ifdef Q_OS_UNIX
    // The echo socket first, then the attempts; a closed one is skipped by poll.
    std::vector<pollfd> polls;
    if (FEcho)
        polls.push_back(pollfd{FEcho->Fd(), short(FEcho->Fd() < 0 ? 0 : POLLIN), 0});
    for (const TStreamConnect& attempt : FConnects)
        polls.push_back(pollfd{attempt.Fd(), short(attempt.Fd() < 0 ? 0 : POLLIN | POLLOUT), 0});
    // With nothing to watch it still waits: the caller's loop relies on that.
    if (::poll(polls.data(), nfds_t(polls.size()), aMs) <= 0)
        return answers;
    size_t i = 0;
    if (FEcho) {
        if (polls[i].fd >= 0 && polls[i].revents) {
            const TIcmpEcho::TReply reply = FEcho->Read();
            if (reply == TIcmpEcho::Reply)
                answers.Echo = true;
            else if (reply == TIcmpEcho::Error)
                FEcho->Close();
        }
        ++i;
    }
    for (TStreamConnect& attempt : FConnects) {
        if (polls[i].fd >= 0 && polls[i].revents) {
            // Anything but an answer (no route, resolution failed) ends it too.
            const TStreamConnect::TResult result = attempt.Finish();
            if (result == TStreamConnect::Connected || result == TStreamConnect::Refused)
                answers.Tcp = true;
        }
        ++i;
    }
#else
    Q_UNUSED(aMs);
#endif
    return answers;
}
