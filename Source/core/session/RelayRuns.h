#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>

// Remote commands (a relayed wake, a shutdown) on threads of their own, so
// that ssh never holds up the thread that asked: at most Limit run at once,
// the others wait their turn in order. Each outcome comes back on the thread
// that made this object, through its event loop. Destroyed while runs are
// outstanding, it does not wait for them (ssh may take a minute; closing must
// not): they finish alone and their outcomes are dropped.
class TRelayRuns
{
public:
    // Runs on a worker; raises an Exception when the command failed.
    using TCall = std::function<void()>;
    // On the asking thread: aError is the failure's message when !aDone.
    using TDone = std::function<void(bool aDone, const QString& aError)>;

    explicit TRelayRuns(int aLimit = 4);
    ~TRelayRuns();
    TRelayRuns(const TRelayRuns&) = delete;
    TRelayRuns& operator=(const TRelayRuns&) = delete;

    void Start(TCall aCall, TDone aDone);
    // Runs begun or waiting whose outcome has not been handed back yet.
    qsizetype Pending() const { return qsizetype(FDone.size()); }
    int Running() const { return FRunning; }

private:
    struct TInbox;
    void Launch(quint64 aId, TCall aCall);
    void Finished(quint64 aId, bool aDone, const QString& aError);

    int FLimit;
    int FRunning = 0;
    quint64 FNextId = 0;
    // The outcomes' receiver, gone with this object; the workers post to it
    // only under the inbox's lock.
    std::unique_ptr<QObject> FReceiver;
    std::shared_ptr<TInbox> FInbox;
    std::map<quint64, TDone> FDone; // kept here, so that no worker ever holds the session's callbacks
    std::deque<std::pair<quint64, TCall>> FWaiting;
};
