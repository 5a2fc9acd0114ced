// Sending: a wake packet by UDP, on every interface, through a relay, and
// the shutdown command through ssh.
#include "core/session/WakeSession.h"

#include "core/favourites/FileWatch.h"
#include "core/machines/MachineProbe.h"
#include "core/packet/uMyRouzel.h"
#include "platform/net/NetInterfaces.h"
#include "platform/text/Catalog.h"

namespace {

QString WithSlash(QString aDirectory)
{
    if (!aDirectory.isEmpty() && !aDirectory.endsWith(u'/'))
        aDirectory += u'/';
    return aDirectory;
}

} // namespace

TWakeSession::TWakeSession(IWakeView& aView, QString aSettingsDirectory)
    : FView(&aView), FSettingsDirectory(WithSlash(std::move(aSettingsDirectory))),
      FRemote(std::make_shared<TSshRunner>()), FClock(&QDateTime::currentDateTime)
{
}

QString TWakeSession::FavouritesFileIn(const QString& aSettingsDirectory)
{
    return WithSlash(aSettingsDirectory) + QStringLiteral("Favourites.ini");
}

TWakeSession::~TWakeSession() = default;

bool TWakeSession::WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite)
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
    if (aFavourite && !aFavourite->Host().trimmed().isEmpty())
        host = aFavourite->Host();
    if (aFavourite && aFavourite->Port())
        port = *aFavourite->Port();
    // A bound address wins over every interface; IPv6 has no broadcast to spread.
    if (FConfig && FConfig->AllInterfaces() && boundIp.isEmpty() && !host.contains(u':')) {
        const QList<TInterfaceAddress> interfaces = BroadcastAddresses();
        if (!interfaces.isEmpty()) {
            const qsizetype failedBefore = FSendErrors.size();
            const bool sent = WakeOnEveryInterface(aMacAddress, rouzel->GetPacket(), interfaces, host, port);
            // Sent on some interfaces is a wake too.
            if (aFavourite && FSendErrors.size() - failedBefore < interfaces.size())
                FView->FavouriteWoken(*aFavourite);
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
        FView->ShowStatusText(
            ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMacAddress));
        if (waits)
            FWaitingWakes.push_back(TWaitingWake{aFavourite, FWakes});
        else if (aFavourite)
            FView->FavouriteWoken(*aFavourite);
        return true;
    } catch (const Exception& e) {
        FlushBatch();
        FSendErrors.append(e.Message());
        FView->ShowStatusText(e.Message());
    } catch (const std::exception& e) {
        FlushBatch();
        FSendErrors.append(QString::fromLocal8Bit(e.what()));
        FView->ShowStatusText(FSendErrors.back());
    }
    return false;
}

bool TWakeSession::WakeField(const QString& aMacText, const TRouzelFavouriteItem* aSelected)
{
    if (aSelected && NormalizedMac(aMacText) == NormalizedMac(aSelected->MAC()))
        return WakeUp(aMacText, aSelected);
    return WakeUp(aMacText);
}

void TWakeSession::FlushBatch()
{
    if (!FBatch || FWaitingWakes.empty())
        return;
    const std::vector<TWaitingWake> waiting = std::move(FWaitingWakes);
    FWaitingWakes.clear();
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
        if (waiting[i].Wake == FWakes)
            FView->ShowStatusText(errors[qsizetype(i)]);
    }
}

void TWakeSession::Send(const QByteArray& aPacket, quint16 aPort, const QString& aHost, const QString& aBoundIp)
{
    if (FBatch) {
        FBatch->Send(aPacket, aPort, aHost, aBoundIp);
        return;
    }
    FClient.SetActive(false);
    FClient.SetBoundIP(aBoundIp);
    FClient.SetBroadcastEnabled(true);
    FClient.SetActive(true);
    FClient.Broadcast(aPacket, aPort, aHost);
}

bool TWakeSession::WakeThroughRelay(const QString& aMacAddress, const TRouzelFavouriteItem& aFavourite)
{
    // The relay's own settings choose its interfaces; the favourite's
    // destination and password go along.
    try {
        ::WakeThroughRelay(*FRemote, aFavourite.Relay(),
                           TRelayWake{aMacAddress, aFavourite.Host(), aFavourite.Port(), aFavourite.Password()});
    } catch (const Exception& e) {
        FSendErrors.append(e.Message());
        FView->ShowStatusText(e.Message());
        return false;
    }
    FView->ShowStatusText(gettext(QStringLiteral("Packet sent to %1 through %2")).arg(aMacAddress, aFavourite.Relay()));
    FView->FavouriteWoken(aFavourite);
    return true;
}

void TWakeSession::CheckShutDown(const TRouzelFavouriteItem& aFavourite)
{
    if (aFavourite.Shutdown().isEmpty())
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("%1 has no shutdown destination: set one in the favourite's dialog."))
                .arg(aFavourite.Name()));
}

bool TWakeSession::ShutDown(const TRouzelFavouriteItem& aFavourite)
{
    CheckShutDown(aFavourite);
    try {
        ShutDownThrough(*FRemote, aFavourite.Shutdown(), aFavourite.EffectiveShutdownCommand());
    } catch (const Exception& e) {
        FSendErrors.append(e.Message());
        FView->ShowStatusText(e.Message());
        return false;
    }
    FView->ShowStatusText(gettext(QStringLiteral("%1 is shutting down")).arg(aFavourite.Name()));
    FView->FavouriteShuttingDown(aFavourite);
    return true;
}

bool TWakeSession::WakeOnEveryInterface(const QString& aMacAddress, const QByteArray& aPacket,
                                        const QList<TInterfaceAddress>& aInterfaces, const QString& aHost,
                                        quint16 aPort)
{
    // The limited broadcast leaves by one route only: each interface gets its directed one.
    const QString trimmed = aHost.trimmed();
    const bool limited = trimmed.isEmpty() || trimmed == TConfig::DefaultHost;
    QStringList failures;
    for (const TInterfaceAddress& i : aInterfaces) {
        QString error;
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
    const QString sent = ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMacAddress);
    if (failures.isEmpty()) {
        FView->ShowStatusText(sent);
        return true;
    }
    FlushBatch();
    FSendErrors += failures;
    if (failures.size() == aInterfaces.size())
        FView->ShowStatusText(failures.join(QStringLiteral("; ")));
    else
        FView->ShowStatusText(gettext(QStringLiteral("%1, but not on every interface: %2"))
                                  .arg(sent, failures.join(QStringLiteral("; "))));
    return false;
}
