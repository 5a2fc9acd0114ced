#include "core/session/WakeSession.h"

#include "platform/text/Catalog.h"
#include "platform/net/NetInterfaces.h"
#include "platform/text/TimeText.h"
#include "core/favourites/FileWatch.h"
#include "core/favourites/NamedFavourites.h"
#include "core/machines/MachineProbe.h"
#include "core/packet/uMyRouzel.h"
#include "platform/text/AsciiText.h"
#include "platform/system/Log.h"

#include <QDir>
#include <QScopeGuard>
#include <cstdlib>

TWakeSession::TWakeSession(IWakeView& aView, QString aSettingsDirectory)
    : FView(&aView), FSettingsDirectory(std::move(aSettingsDirectory)), FRemote(std::make_shared<TSshRunner>()),
      FClock(&QDateTime::currentDateTime)
{
    if (!FSettingsDirectory.isEmpty() && !FSettingsDirectory.endsWith(u'/'))
        FSettingsDirectory += u'/';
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

bool TWakeSession::ShutDown(const TRouzelFavouriteItem& aFavourite)
{
    if (aFavourite.Shutdown().isEmpty())
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("%1 has no shutdown destination: set one in the favourite's dialog."))
                .arg(aFavourite.Name()));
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

void TWakeSession::ShutDownNamed(const TStartPara& aParams)
{
    const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FFav, aParams.Value());
    for (const TRouzelFavouriteItem* item : named) {
        try {
            ShutDown(*item);
        } catch (const Exception& e) {
            FSendErrors.append(e.Message());
            FView->ShowStatusText(e.Message());
        }
    }
    if (named.isEmpty()) {
        const QString file = QDir::toNativeSeparators(FavouritesFileName());
        FSendErrors.append(gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
        FView->ShowStatusText(FSendErrors.back());
    }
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

void TWakeSession::ApplyLanguage(const QString& aCode)
{
    UseLanguage(aCode);
    FView->LanguageApplied();
}

void TWakeSession::CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    if (IsFavouriteNameTaken(aName, aItem))
        throw ERouzelFavouriteException(gettext(QStringLiteral("A favourite with this name already exists!")));
}

void TWakeSession::CheckNewName(const QString& aName, const QString& aOwnName) const
{
    const qsizetype own = FFav && !aOwnName.isNull() ? FFav->IndexOfExactName(aOwnName) : -1;
    CheckFavouriteName(aName, own >= 0 ? &(*FFav)[own] : nullptr);
}

TFavouritesModel* TWakeSession::FavouritesModel()
{
    if (!FModel) {
        FModel = std::make_unique<TFavouritesModel>();
        FModel->SetRenameHandler(
            [this](const TRouzelFavouriteItem& aItem, const QString& aName) { RenameFavourite(aItem.Name(), aName); });
        FModel->SetList(FFav.get());
    }
    return FModel.get();
}

void TWakeSession::LoadFavourites(TRouzelFavouriteList& aList, const QString& aFileName)
{
    // Taken before reading: a write while we read shows as a change next time.
    FFavStamp = TFileStamp::Of(aFileName);
    aList.LoadFromFile(aFileName);
}

bool TWakeSession::TakeInFavourites()
{
    const QString file = FavouritesFileName();
    if (FFav && TFileStamp::Of(file) == FFavStamp)
        return false;
    auto next = std::make_unique<TRouzelFavouriteList>();
    // A faulty section ends the load as at start-up: what was read is taken
    // in, the rest is kept for the next save, and the error is reported.
    std::exception_ptr error;
    try {
        LoadFavourites(*next, file);
    } catch (...) {
        error = std::current_exception();
    }
    const std::unique_ptr<TRouzelFavouriteList> old = std::exchange(FFav, std::move(next));
    if (FModel)
        FModel->SetList(FFav.get());
    FView->FavouritesChanged();
    if (error)
        std::rethrow_exception(error);
    return true;
}

template <typename TChange> void TWakeSession::ChangeFavourites(TChange&& aChange)
{
    const QString file = FavouritesFileName();
    const TFileLock lock(file);
    TakeInFavourites();
    aChange(file);
    FFavStamp = TFileStamp::Of(file);
}

qsizetype TWakeSession::IndexForChange(const QString& aName) const
{
    const qsizetype at = FFav->IndexOfExactName(aName);
    if (at < 0)
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" was deleted or renamed in another window.")).arg(aName));
    return at;
}

void TWakeSession::AddFavourite(const TRouzelFavouriteItem& aValues)
{
    ChangeFavourites([this, &aValues](const QString& aFile) {
        CheckFavouriteName(aValues.Name(), nullptr);
        TRouzelFavouriteItem::CheckMac(aValues.MAC());
        TRouzelFavouriteItem* added = FFav->Add(std::make_unique<TRouzelFavouriteItem>(aValues));
        try {
            FFav->SaveToFile(aFile);
        } catch (...) {
            FFav->Delete(FFav->IndexOf(added));
            throw;
        }
        if (FModel)
            FModel->Inserted(added);
    });
}

void TWakeSession::ReplaceFavourite(qsizetype aIndex, const TRouzelFavouriteItem& aValues)
{
    CheckFavouriteName(aValues.Name(), &(*FFav)[aIndex]);
    TRouzelFavouriteItem::CheckMac(aValues.MAC());
    // Put at the end, the save sorts the one changed favourite back in.
    std::unique_ptr<TRouzelFavouriteItem> owned = FFav->Take(aIndex);
    const TRouzelFavouriteItem before = *owned;
    owned->CopyFrom(aValues);
    TRouzelFavouriteItem* item = FFav->Add(std::move(owned));
    try {
        FFav->SaveToFile(FavouritesFileName());
    } catch (...) {
        item->CopyFrom(before);
        throw;
    }
    if (FModel)
        FModel->Changed(item);
}

void TWakeSession::EditFavourite(const QString& aName, const TRouzelFavouriteItem& aValues)
{
    ChangeFavourites([this, &aName, &aValues](const QString&) { ReplaceFavourite(IndexForChange(aName), aValues); });
}

void TWakeSession::RenameFavourite(const QString& aName, const QString& aNewName)
{
    ChangeFavourites([this, &aName, &aNewName](const QString&) {
        const qsizetype at = IndexForChange(aName);
        TRouzelFavouriteItem values = (*FFav)[at];
        values.SetName(aNewName);
        ReplaceFavourite(at, values);
    });
}

void TWakeSession::DeleteFavourite(const QString& aName)
{
    ChangeFavourites([this, &aName](const QString& aFile) {
        std::unique_ptr<TRouzelFavouriteItem> taken = FFav->Take(IndexForChange(aName));
        try {
            FFav->SaveToFile(aFile);
        } catch (...) {
            FFav->Add(std::move(taken));
            throw;
        }
        if (FModel)
            FModel->Removed(taken.get());
    });
}

void TWakeSession::ChooseLanguage(const QString& aCode)
{
    ApplyLanguage(aCode);
    if (!FConfig)
        return;
    TConfig values(*FConfig);
    values.SetLanguage(aCode);
    FConfig->Commit(values, TConfig::KeyLanguage);
}

void TWakeSession::SaveSettings(const TConfig& aShown, const TConfig& aValues)
{
    if (!FConfig)
        return;
    const int dialogKeys = TConfig::KeyBoundIp | TConfig::KeyHost | TConfig::KeyPort | TConfig::KeyAllInterfaces;
    // Written only once changed, like allInterfaces.
    const int optionalKeys = TConfig::KeyTray | TConfig::KeyNotify;
    // A key the file lacks holds no other window's value yet.
    FConfig->Commit(aValues, aShown.DifferingKeys(aValues) & (dialogKeys | optionalKeys), dialogKeys);
}

void TWakeSession::SaveSettings(const TConfig& aValues)
{
    if (FConfig)
        SaveSettings(*FConfig, aValues);
}

void TWakeSession::SaveWindowPosition(const QPoint& aPosition)
{
    if (!FConfig)
        return;
    TConfig values(*FConfig);
    values.SetWindowPosition(aPosition);
    FConfig->Commit(values, TConfig::KeyWindowPosition);
}

void TWakeSession::ReloadChangedFiles()
{
    if (FConfig)
        FConfig->ReloadIfChanged();
    if (FFav)
        TakeInFavourites();
}

void TWakeSession::WatchFiles()
{
    if (!FWatch)
        FWatch = std::make_unique<TFileWatch>(QStringList{SettingsFileName(), FavouritesFileName()},
                                              [this] { ReloadChangedFiles(); });
}

bool TWakeSession::Startup(const TStartPara& aParams)
{
    FConfig = std::make_unique<TConfig>(SettingsFileName());
    ApplyLanguage(FConfig->Language());
    FFav = std::make_unique<TRouzelFavouriteList>();
    try {
        LoadFavourites(*FFav, FavouritesFileName());
    } catch (...) {
        if (FModel)
            FModel->SetList(FFav.get());
        throw;
    }
    if (FModel)
        FModel->SetList(FFav.get());
    FView->FavouritesChanged();
    if (aParams.Shutdown()) {
        // Shutting down wakes nothing, not even the favourites sent on start.
        if (aParams.Favourite())
            ShutDownNamed(aParams);
        else
            FSendErrors.append(gettext(QStringLiteral("-shutdown needs -fav NAME")));
        return true;
    }
    // The sends of the start-up share their sockets; the window's own sends
    // each open one again.
    FBatch = std::make_unique<TUdpBatch>();
    const auto endBatch = qScopeGuard([this] {
        FlushBatch();
        FBatch.reset();
    });
    SendOnStartup();
    WakeFromCommandLine(aParams);
    return aParams.Silent();
}

void TWakeSession::WakeFromCommandLine(const TStartPara& aParams)
{
    if (aParams.Mac()) {
        FView->ShowMacText(aParams.Value());
        if (aParams.Host().isNull() && aParams.Port().isNull() && aParams.Password().isNull()) {
            WakeUp(aParams.Value());
        } else {
            // The command line's destination and password, as a favourite's own would be.
            TRouzelFavouriteItem values;
            values.SetHost(aParams.Host().trimmed());
            if (!aParams.Port().isNull()) {
                if (aParams.Port().trimmed().isEmpty())
                    throw ERouzelFavouriteException(gettext(QStringLiteral("-port needs a number from 0 to 65535")));
                values.SetPort(TRouzelFavouriteItem::CheckPort(aParams.Port()));
            }
            values.SetPassword(aParams.Password());
            if (!aParams.Host().isNull() && values.Host().isEmpty())
                throw ERouzelFavouriteException(gettext(QStringLiteral("-host needs an address or a host name")));
            WakeUp(aParams.Value(), &values);
        }
    }
    if (aParams.Favourite()) {
        const bool all = aParams.Value() == QStringLiteral("*");
        const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FFav, aParams.Value());
        for (const TRouzelFavouriteItem* item : named) {
            FView->ShowMacText(item->MAC());
            WakeUp(item->MAC(), item);
        }
        // Waking nothing is most likely a typo or the wrong file, which a cron
        // job would never show: it counts as a failed send.
        if (named.isEmpty()) {
            FlushBatch();
            const QString file = QDir::toNativeSeparators(FavouritesFileName());
            FSendErrors.append(
                all ? gettext(QStringLiteral("No favourites are stored in %1.")).arg(file)
                    : gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
            FView->ShowStatusText(FSendErrors.back());
        }
    }
}

void TWakeSession::SendOnStartup()
{
    const qsizetype count = FFav->Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = (*FFav)[i];
        if (item.SendOnStart()) {
            FView->ShowMacText(item.MAC());
            WakeUp(item.MAC(), &item);
        }
    }
}

namespace {

// Day zero of the time line the schedule counts on: 30 December 1899.
const qint64 DayZero = QDate(1899, 12, 30).toJulianDay();

// Milliseconds on the local wall clock since day zero.
qint64 WallClockMs(const QDateTime& aTime)
{
    if (!aTime.isValid())
        return 0;
    return (aTime.date().toJulianDay() - DayZero) * 86400000 + aTime.time().msecsSinceStartOfDay();
}

} // namespace

qint64 TWakeSession::MinutesBetween(const QDateTime& a, const QDateTime& b)
{
    return std::abs(WallClockMs(a) - WallClockMs(b)) / 60000;
}

void TWakeSession::ScheduleTick()
{
    const QDateTime now = FClock();
    if (MinutesBetween(now, FLastTimeCheck) < 1)
        return;
    const QTime t = now.time();
    // Kept as a plain wall-clock value: no zone may shift it.
    FLastTimeCheck = QDateTime(now.date(), QTime(t.hour(), t.minute()), Qt::UTC);
    SendOnSchedule(FLastTimeCheck);
}

void TWakeSession::SendOnSchedule(const QDateTime& aTime)
{
    if (!FFav)
        return;
    const qsizetype count = FFav->Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = (*FFav)[i];
        if (!item.SendOnSchedule())
            continue;
        const QDateTime target(aTime.date(), FractionToTime(item.Schedule()), Qt::UTC);
        const qint64 minutes = MinutesBetween(aTime, target);
        if (minutes != 0)
            continue;
        FView->ShowStatusText(QStringLiteral("MinutesBetween: ") + QString::number(minutes) + QStringLiteral("Send: ") +
                              FormatLongTime(aTime.time()));
        FView->ShowMacText(item.MAC());
        // The next status text hides a failed send; the log keeps it.
        if (!WakeUp(item.MAC(), &item)) {
            qCWarning(RouzelLog).noquote() << item.Name() + QStringLiteral(": ") + FSendErrors.back().trimmed();
            FView->ScheduledWakeFailed(item.Name(), FSendErrors.back().trimmed());
        }
    }
}
