// Sending: a wake packet by UDP, on every interface, through a relay, and
// the shutdown command through ssh.
#include "core/session/Waker.h"

#include "core/machines/MachineProbe.h"
#include "core/packet/uMyRouzel.h"
#include "core/session/RelayBatch.h"
#include "core/session/RelayRuns.h"
#include "core/session/RepeatedSend.h"
#include "core/settings/uConfig.h"
#include "platform/system/Log.h"
#include "platform/text/Catalog.h"

#include <QScopedValueRollback>

TWaker::TWaker(IWakeView& aView)
    : FView(&aView), FRemote(std::make_shared<TSshRunner>()), FRepeats(std::make_unique<TRepeatedSends>())
{
}

TWaker::~TWaker()
{
    // Outcomes no longer have a view: the relays' runs end now rather than
    // when ssh gives up.
    if (FRelayRuns && FRelayRuns->Pending() > 0 && FRemote)
        FRemote->Cancel();
}

// Takes one of three ways: through the favourite's relay, one datagram per interface, or a single
// datagram. An exception from the password check or from Create reaches the caller before the wake
// is counted or anything is shown, while a failed send is caught and becomes an entry in
// FSendErrors and the result false.
bool TWaker::WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite)
{
    const QByteArray password = aFavourite ? TRouzelFavouriteItem::CheckPassword(aFavourite->Password()) : QByteArray();
    const std::shared_ptr<IRouzel> rouzel = TRouzelI::Create(aMacAddress, password);
    // From here on this wake decides the status text.
    ++FWakes;
    QString text;
    rouzel->GetPacketText(text);
    FView->ShowOutputText(text);
    if (aFavourite && !aFavourite->Relay().isEmpty())
        return WakeThroughRelay(aMacAddress, *aFavourite);

    // The settings may not exist yet when a caller sends before start-up.
    const QString boundIp = FConfig ? FConfig->BoundIp() : QString();
    QString host = FConfig ? FConfig->Host() : TConfig::DefaultHost;
    quint16 port = FConfig ? FConfig->Port() : TConfig::DefaultPort;
    // A host of blanks counts as not set and leaves the one from the settings in place.
    if (aFavourite && !aFavourite->Host().trimmed().isEmpty())
        host = aFavourite->Host();
    if (aFavourite && aFavourite->Port())
        port = *aFavourite->Port();
    // The total number of sends. The first goes out below and the other count - 1 are handed to
    // FRepeats: a count of 3 leaves two repeats.
    const int count = PacketCount(aFavourite, FConfig);
    // Captures this and no locals, so it can still be called for a repeat that fails after this
    // method has returned.
    const auto repeatFailed = [this](const QString& aError) {
        FSendErrors.append(aError);
        FView->ShowErrorText(aError);
    };
    // A bound address wins over every interface; IPv6 has no broadcast to spread.
    if (FConfig && FConfig->AllInterfaces() && boundIp.isEmpty() && !host.contains(u':')) {
        const QList<TInterfaceAddress> interfaces = BroadcastAddresses();
        // With no interface to send on, control falls through to the single datagram below.
        if (!interfaces.isEmpty()) {
            const qsizetype failedBefore = FSendErrors.size();
            const bool sent = WakeOnEveryInterface(aMacAddress, rouzel->GetPacket(), interfaces, host, port, count);
            // Sent on some interfaces is a wake too.
            const bool some = FSendErrors.size() - failedBefore < interfaces.size();
            if (some) {
                QList<TPacketWay> ways;
                // The same choice as in WakeOnEveryInterface; the two must agree, or the repeats
                // would go to other addresses than the first packet. The repeats cover every
                // interface, including one whose first send failed.
                const bool limited = host.trimmed().isEmpty() || host.trimmed() == TConfig::DefaultHost;
                for (const TInterfaceAddress& i : interfaces)
                    ways.append(TPacketWay{limited ? i.Broadcast : host, port, i.Address});
                FRepeats->Add(rouzel->GetPacket(), ways, count - 1, PacketInterval(FConfig), repeatFailed);
            }
            if (aFavourite && some)
                FView->FavouriteWoken(*aFavourite);
            // False as soon as one interface failed, even when the favourite was reported as woken
            // just above.
            return sent;
        }
    }
    try {
        // In a batch the datagram may wait to leave with others: the status
        // says sent, and FlushBatch corrects it should the send fail. A
        // favourite with an address goes at once, so a window starts waiting
        // for it where its status texts say so.
        const bool watched = aFavourite && !aFavourite->Address().trimmed().isEmpty();
        bool waits = false;
        if (FBatch && !watched)
            waits = FBatch->Queue(rouzel->GetPacket(), port, host, boundIp);
        else
            Send(rouzel->GetPacket(), port, host, boundIp);
        FView->ShowStatusText(PacketSentText(aMacAddress, count));
        FRepeats->Add(rouzel->GetPacket(), {TPacketWay{host, port, boundIp}}, count - 1, PacketInterval(FConfig),
                      repeatFailed);
        // FlushBatch matches FWaitingWakes to the batch's queue by position, so an entry is added
        // only when Queue has returned true. The favourite is kept as a pointer and must stay
        // alive until the flush.
        if (waits)
            FWaitingWakes.push_back(TWaitingWake{aFavourite, FWakes});
        else if (aFavourite)
            FView->FavouriteWoken(*aFavourite);
        return true;
    } catch (const Exception& e) {
        // Wakes still waiting were asked for earlier, so their failures must enter FSendErrors
        // before this one.
        FlushBatch();
        FSendErrors.append(e.Message());
        FView->ShowErrorText(e.Message());
    } catch (const std::exception& e) {
        FlushBatch();
        FSendErrors.append(QString::fromLocal8Bit(e.what()));
        FView->ShowErrorText(FSendErrors.back());
    }
    return false;
}

bool TWaker::WakeField(const QString& aMacText, const TRouzelFavouriteItem* aSelected)
{
    if (aSelected && NormalizedMac(aMacText) == NormalizedMac(aSelected->MAC()))
        return WakeUp(aMacText, aSelected);
    return WakeUp(aMacText);
}

bool TWaker::WakeOnSchedule(const TRouzelFavouriteItem& aFavourite)
{
    // WakeThroughRelay copies this flag into its outcome callback, so a relayed wake that ends
    // later still counts as scheduled. The rollback restores the old value on each way out,
    // exceptions included.
    const QScopedValueRollback<bool> scheduling(FScheduling, true);
    if (WakeUp(aFavourite.MAC(), &aFavourite))
        return true;
    // Relies on WakeUp adding to FSendErrors whenever it returns false; back() on an empty list
    // would be invalid. When several interfaces failed, the last one's error is reported.
    ScheduledWakeFailed(aFavourite.Name(), FSendErrors.back().trimmed());
    return false;
}

void TWaker::ScheduledWakeFailed(const QString& aName, const QString& aError)
{
    // The next status text hides a failed send; the log keeps it.
    qCWarning(RouzelLog).noquote() << aName + QStringLiteral(": ") + aError;
    FView->ScheduledWakeFailed(aName, aError);
}

// Until EndBatch, plain wakes may wait in FBatch, and relayed commands collect in FRelayBatch
// unless relays run aside.
void TWaker::BeginBatch()
{
    FBatch = std::make_unique<TUdpBatch>();
    // The relayed wakes, too, go at the end: the relays side by side.
    FRelayBatch = std::make_unique<TRelayBatch>();
}

void TWaker::EndBatch()
{
    // Must come before the reset, since FlushBatch does nothing without FBatch.
    FlushBatch();
    FBatch.reset();
    // Moved out before the run, so that a relayed command started from an outcome no longer lands
    // in the batch being run.
    std::unique_ptr<TRelayBatch> relays = std::move(FRelayBatch);
    if (relays)
        relays->Run();
}

void TWaker::DrainRepeats()
{
    FRepeats->Drain();
}

void TWaker::RecordError(const QString& aError)
{
    FlushBatch();
    FSendErrors.append(aError);
}

void TWaker::ReportError(const QString& aError)
{
    RecordError(aError);
    FView->ShowErrorText(aError);
}

void TWaker::FlushBatch()
{
    if (!FBatch || FWaitingWakes.empty())
        return;
    // Taken out before the view is called, so a flush started from within such a call does not
    // report the same wakes again. The clear makes the moved-from vector certainly empty.
    const std::vector<TWaitingWake> waiting = std::move(FWaitingWakes);
    FWaitingWakes.clear();
    // One slot for each waiting wake, null as long as no error is reported for it. With three
    // waiting and the second failing, only errors[1] is set.
    QStringList errors(qsizetype(waiting.size()));
    FBatch->Flush([&errors](qsizetype aIndex, const QString& aError) { errors[aIndex] = aError; });
    // Errors in the order of the wakes, as if each had been sent at once.
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (errors[qsizetype(i)].isNull()) {
            if (waiting[i].Favourite)
                FView->FavouriteWoken(*waiting[i].Favourite);
            continue;
        }
        FSendErrors.append(errors[qsizetype(i)]);
        // Only the newest wake may change the status text. If wakes 4 and 5 were waiting and
        // FWakes is 5, a failure of 4 is recorded but not shown.
        if (waiting[i].Wake == FWakes)
            FView->ShowErrorText(errors[qsizetype(i)]);
    }
}

void TWaker::Send(const QByteArray& aPacket, quint16 aPort, const QString& aHost, const QString& aBoundIp)
{
    if (FBatch) {
        FBatch->Send(aPacket, aPort, aHost, aBoundIp);
        return;
    }
    // The client is switched off while its address is changed and on again before sending, so each
    // datagram leaves with the bound address of its own call.
    FClient.SetActive(false);
    FClient.SetBoundIP(aBoundIp);
    FClient.SetBroadcastEnabled(true);
    FClient.SetActive(true);
    FClient.Broadcast(aPacket, aPort, aHost);
}

// In a batch or aside, true means only that the command was accepted, and aDone brings the outcome
// later. Otherwise the command runs here, and aDone has been called by the time this returns.
bool TWaker::RunRelay(const QString& aDestination, std::function<void()> aCall,
                      std::function<void(bool, const QString&)> aDone)
{
    // Running aside takes precedence: a batch that is open at the same time is not used.
    if (FRelayBatch && !FRelaysAside) {
        FRelayBatch->Add(aDestination, std::move(aCall), std::move(aDone));
        return true;
    }
    if (FRelaysAside) {
        if (!FRelayRuns)
            FRelayRuns = std::make_unique<TRelayRuns>();
        FRelayRuns->Start(std::move(aCall), std::move(aDone));
        return true;
    }
    try {
        aCall();
    } catch (const Exception& e) {
        aDone(false, e.Message());
        return false;
    }
    // Outside the try, so an exception thrown while success is being reported is not taken for a
    // failure of the command.
    aDone(true, QString());
    return true;
}

qsizetype TWaker::RelayRunsPending() const
{
    // Counts the runs started aside; commands waiting in FRelayBatch are not included.
    return FRelayRuns ? FRelayRuns->Pending() : 0;
}

bool TWaker::WakeThroughRelay(const QString& aMacAddress, const TRouzelFavouriteItem& aFavourite)
{
    // The relay's own settings choose its interfaces; the favourite's
    // destination and password go along.
    const QString relay = aFavourite.Relay();
    TRelayWake wake{aMacAddress, aFavourite.Host(), aFavourite.Port(), aFavourite.Password()};
    // Count and interval travel with the wake, and FRepeats is given nothing on this way.
    wake.Repeat = PacketCount(&aFavourite, FConfig);
    wake.IntervalMs = PacketInterval(FConfig);
    if (FRelaysAside)
        FView->ShowStatusText(gettext(QStringLiteral("Sending to %1 through %2…")).arg(aMacAddress, relay));
    // A copy: the list may be read again before the outcome comes.
    return RunRelay(
        relay, [runner = FRemote, relay, wake] { ::WakeThroughRelay(*runner, relay, wake); },
        [this, aMacAddress, favourite = aFavourite, scheduled = FScheduling](bool aDone, const QString& aError) {
            RelayWakeDone(aDone, aError, aMacAddress, favourite, scheduled);
        });
}

void TWaker::RelayWakeDone(bool aDone, const QString& aError, const QString& aMacAddress,
                           const TRouzelFavouriteItem& aFavourite, bool aScheduled)
{
    if (aDone) {
        FView->ShowStatusText(
            gettext(QStringLiteral("Packet sent to %1 through %2")).arg(aMacAddress, aFavourite.Relay()));
        FView->FavouriteWoken(aFavourite);
        return;
    }
    FSendErrors.append(aError);
    FView->ShowErrorText(aError);
    // Run here, the schedule reports its own failures when the call returns.
    if (!FRelaysAside)
        return;
    if (aScheduled)
        ScheduledWakeFailed(aFavourite.Name(), aError.trimmed());
    else
        FView->RelayFailed(gettext(QStringLiteral("The wake of %1 failed")).arg(aFavourite.Name()), aError);
}

void TWaker::CheckShutDown(const TRouzelFavouriteItem& aFavourite)
{
    if (aFavourite.Shutdown().isEmpty())
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("%1 has no shutdown destination: set one in the favourite's dialog."))
                .arg(aFavourite.Name()));
}

bool TWaker::ShutDown(const TRouzelFavouriteItem& aFavourite)
{
    // Raises before a status text is shown or a command started.
    CheckShutDown(aFavourite);
    const QString destination = aFavourite.Shutdown();
    const QString command = aFavourite.EffectiveShutdownCommand();
    if (FRelaysAside)
        FView->ShowStatusText(gettext(QStringLiteral("Asking %1 to shut down…")).arg(aFavourite.Name()));
    // The callback shares ownership of the runner, so a run under way keeps it alive even if
    // FRemote is replaced meanwhile.
    return RunRelay(
        destination, [runner = FRemote, destination, command] { ShutDownThrough(*runner, destination, command); },
        [this, favourite = aFavourite](bool aDone, const QString& aError) { ShutDownDone(aDone, aError, favourite); });
}

void TWaker::ShutDownDone(bool aDone, const QString& aError, const TRouzelFavouriteItem& aFavourite)
{
    if (aDone) {
        FView->ShowStatusText(gettext(QStringLiteral("%1 is shutting down")).arg(aFavourite.Name()));
        FView->FavouriteShuttingDown(aFavourite);
        return;
    }
    FSendErrors.append(aError);
    FView->ShowErrorText(aError);
    // Needed only when run aside, where ShutDown had returned true before the outcome was known.
    if (FRelaysAside)
        FView->RelayFailed(gettext(QStringLiteral("The shutdown of %1 failed")).arg(aFavourite.Name()), aError);
}

bool TWaker::WakeOnEveryInterface(const QString& aMacAddress, const QByteArray& aPacket,
                                  const QList<TInterfaceAddress>& aInterfaces, const QString& aHost, quint16 aPort,
                                  int aCount)
{
    // The limited broadcast leaves by one route only: each interface gets its directed one.
    const QString trimmed = aHost.trimmed();
    // A blank host counts as the limited broadcast too. Any other host is used unchanged, once
    // from each interface's own address.
    const bool limited = trimmed.isEmpty() || trimmed == TConfig::DefaultHost;
    QStringList failures;
    for (const TInterfaceAddress& i : aInterfaces) {
        QString error;
        // Each interface has its own try, so one that fails does not keep the packet from the
        // rest.
        try {
            Send(aPacket, aPort, limited ? i.Broadcast : aHost, i.Address);
            continue;
        } catch (const Exception& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        failures.append(i.Interface + QStringLiteral(": ") + error.trimmed());
    }
    const QString sent = PacketSentText(aMacAddress, aCount);
    if (failures.isEmpty()) {
        FView->ShowStatusText(sent);
        return true;
    }
    FlushBatch();
    FSendErrors += failures;
    // With three interfaces and three failures the status lists only the errors; with one failure
    // it says that the packet was sent and names the interface left out. The result is false in
    // both cases.
    if (failures.size() == aInterfaces.size())
        FView->ShowErrorText(failures.join(QStringLiteral("; ")));
    else
        FView->ShowErrorText(gettext(QStringLiteral("%1, but not on every interface: %2"))
                                 .arg(sent, failures.join(QStringLiteral("; "))));
    return false;
}
