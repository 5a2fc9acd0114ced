#pragma once

#include "core/remote/Relay.h"
#include "core/session/WakeView.h"
#include "platform/net/NetInterfaces.h"
#include "platform/net/UdpClient.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TConfig;
class TRelayBatch;
class TRelayRuns;
class TRepeatedSends;

// Every send: a wake packet by UDP (alone, in the start's batch or once per
// interface), a wake through a relay and a shutdown through ssh. What
// happens goes to the view; the transport errors are kept in order.
class TWaker
{
public:
    explicit TWaker(IWakeView& aView);
    ~TWaker();
    TWaker(const TWaker&) = delete;
    TWaker& operator=(const TWaker&) = delete;

    void SetView(IWakeView& aView) { FView = &aView; }
    IWakeView& View() const { return *FView; }
    // The settings the sends take their destination from; without them
    // (a send before the start-up), the defaults. Must outlive the sends.
    void SetConfig(const TConfig* aConfig) { FConfig = aConfig; }

    // Raises EMyRouzelException for a malformed text; transport failures
    // become the status text and the result false. A favourite's own host,
    // port and SecureOn password take the place of the settings'. With
    // allInterfaces and no bound address, one datagram goes out per interface.
    // A favourite with a Relay is sent by the relay, through ssh; with
    // relays aside the result is true once that is under way, and the
    // outcome is reported when it is known. A wake sends PacketCount
    // packets; the later ones leave through TRepeatedSends.
    bool WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite = nullptr);
    // The text of the MAC field: while it holds the selected favourite's
    // MAC, that favourite is woken with its own destination; any other text
    // is a plain wake.
    bool WakeField(const QString& aMacText, const TRouzelFavouriteItem* aSelected);
    // A wake the schedule asked for: a failure also goes to the log and to
    // the view's ScheduledWakeFailed, now or when a relay reports it.
    bool WakeOnSchedule(const TRouzelFavouriteItem& aFavourite);

    // Runs aFavourite's ShutdownCommand at its Shutdown destination through
    // ssh. Raises ERouzelFavouriteException when it has no destination; a
    // failure of ssh becomes the status text, a send error and the result
    // false (with relays aside: reported when it is known).
    bool ShutDown(const TRouzelFavouriteItem& aFavourite);
    static void CheckShutDown(const TRouzelFavouriteItem& aFavourite);
    // With aAside, ssh runs on a thread of its own and the call returns at
    // once; the outcome comes on this thread through its event loop.
    void SetRelaysAside(bool aAside) { FRelaysAside = aAside; }
    qsizetype RelayRunsPending() const;
    IRemoteRunner& RemoteRunner() const { return *FRemote; }
    void SetRemoteRunner(std::shared_ptr<IRemoteRunner> aRunner) { FRemote = std::move(aRunner); }

    // Between these the UDP sends share their sockets and may wait to leave
    // together; EndBatch sends what waits and closes them.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return bool(FBatch); }
    // Without an event loop the later packets of repeated wakes leave here,
    // before the program ends; with one, they leave from its timers.
    void DrainRepeats();

    // A failure of the caller's own (a -fav that matched nothing), recorded
    // after every send error before it, and shown.
    void ReportError(const QString& aError);
    // The same, not shown.
    void RecordError(const QString& aError);
    // Transport errors of every send so far, in order, and those above.
    const QStringList& SendErrors() const { return FSendErrors; }

private:
    // Sends what waits in the batch and reports each failed send in order:
    // before any other error is recorded, and at the batch's end.
    void FlushBatch();
    // One datagram, over the batch's sockets while there is a batch.
    void Send(const QByteArray& aPacket, quint16 aPort, const QString& aHost, const QString& aBoundIp);
    bool WakeThroughRelay(const QString& aMacAddress, const TRouzelFavouriteItem& aFavourite);
    // Runs aCall here or aside and hands its outcome to aDone; the result
    // is false only for a failure known now.
    // aDestination: where aCall runs (a batch runs each destination's calls in turn).
    bool RunRelay(const QString& aDestination, std::function<void()> aCall,
                  std::function<void(bool, const QString&)> aDone);
    void RelayWakeDone(bool aDone, const QString& aError, const QString& aMacAddress,
                       const TRouzelFavouriteItem& aFavourite, bool aScheduled);
    void ShutDownDone(bool aDone, const QString& aError, const TRouzelFavouriteItem& aFavourite);
    // The log and the view learn of a scheduled wake that failed.
    void ScheduledWakeFailed(const QString& aName, const QString& aError);
    bool WakeOnEveryInterface(const QString& aMacAddress, const QByteArray& aPacket,
                              const QList<TInterfaceAddress>& aInterfaces, const QString& aHost, quint16 aPort,
                              int aCount = 1);

    IWakeView* FView;
    const TConfig* FConfig = nullptr;
    TUdpClient FClient;
    // While a batch runs: its sockets, kept from send to send, and the wakes
    // whose datagrams wait in its queue.
    std::unique_ptr<TUdpBatch> FBatch;
    struct TWaitingWake
    {
        const TRouzelFavouriteItem* Favourite;
        quint64 Wake;
    };
    std::vector<TWaitingWake> FWaitingWakes;
    quint64 FWakes = 0; // wakes that got as far as a packet
    std::shared_ptr<IRemoteRunner> FRemote;
    bool FRelaysAside = false;
    bool FScheduling = false; // while the schedule sends
    std::unique_ptr<TRelayRuns> FRelayRuns;
    // A batch's relayed commands, run side by side at its end (command line only).
    std::unique_ptr<TRelayBatch> FRelayBatch;
    QStringList FSendErrors;
    // The later packets of each repeated wake.
    std::unique_ptr<TRepeatedSends> FRepeats;
};
