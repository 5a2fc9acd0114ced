/*
 * Runs each call on a detached thread and brings its outcome back through a queued call to
 * FReceiver. Start launches or queues a call, and Finished frees the slot, launches the next and
 * reports. The counters and maps need no lock, since only the owning thread touches them.
 */
#include "core/session/RelayRuns.h"

#include "platform/system/Exception.h"

#include <mutex>
#include <thread>

// Shared ownership lets a thread that outlasts the object still take the lock and find Receiver
// null.
struct TRelayRuns::TInbox
{
    std::mutex Lock;
    QObject* Receiver = nullptr;
};

TRelayRuns::TRelayRuns(int aLimit)
    : FLimit(qMax(1, aLimit)), FReceiver(std::make_unique<QObject>()), FInbox(std::make_shared<TInbox>())
{
    FInbox->Receiver = FReceiver.get();
}

TRelayRuns::~TRelayRuns()
{
    // Waits for a worker that is just posting. Later ones see null and post nothing.
    const std::lock_guard<std::mutex> guard(FInbox->Lock);
    FInbox->Receiver = nullptr;
}

void TRelayRuns::Start(TCall aCall, TDone aDone)
{
    const quint64 id = FNextId++;
    FDone.emplace(id, std::move(aDone));
    if (FRunning < FLimit)
        Launch(id, std::move(aCall));
    else
        FWaiting.emplace_back(id, std::move(aCall));
}

void TRelayRuns::Launch(quint64 aId, TCall aCall)
{
    ++FRunning;
    // Detached: nothing here may wait for ssh. The thread holds only what the
    // call took by value and the shared inbox.
    std::thread([this, aId, call = std::move(aCall), inbox = FInbox]() mutable {
        bool done = true;
        QString error;
        try {
            call();
        } catch (const Exception& e) {
            done = false;
            error = e.Message();
        } catch (const std::exception& e) {
            done = false;
            error = QString::fromLocal8Bit(e.what());
        }
        // Releases what the call captured on this thread, before the outcome is posted.
        call = nullptr;
        const std::lock_guard<std::mutex> guard(inbox->Lock);
        // A posted call dies with its receiver: this object is alive when it runs.
        if (inbox->Receiver)
            QMetaObject::invokeMethod(
                inbox->Receiver, [this, aId, done, error] { Finished(aId, done, error); }, Qt::QueuedConnection);
    }).detach();
}

void TRelayRuns::Finished(quint64 aId, bool aDone, const QString& aError)
{
    --FRunning;
    const auto it = FDone.find(aId);
    // Taken out before reporting, so Pending no longer counts this run when the callback looks.
    TDone report = std::move(it->second);
    FDone.erase(it);
    if (!FWaiting.empty() && FRunning < FLimit) {
        auto next = std::move(FWaiting.front());
        FWaiting.pop_front();
        Launch(next.first, std::move(next.second));
    }
    report(aDone, aError);
}
