/*
 * Sends wake packets for a given MAC, for favourites marked for start-up and for favourites whose
 * schedule comes due, and tells the view how each send went. Startup creates FConfig and FFav,
 * loads them and does the start-up sends; ScheduleTick is meant to be called again and again and
 * hands each new minute to SendOnSchedule. All of them send through WakeUp, which settles host,
 * port and password and sends once or passes the packet to WakeOnEveryInterface. Failures go to
 * the view and also pile up in FSendErrors.
 */
#include "WakeSession.h"

#include "../platform/Catalog.h"
#include "../platform/NetInterfaces.h"
#include "../platform/TimeText.h"
#include "uMyRouzel.h"

#include <QDir>
#include <cstdlib>

TWakeSession::TWakeSession(IWakeView& aView, QString aProgramDirectory)
    : FView(&aView), FProgramDirectory(std::move(aProgramDirectory)), FClock(&QDateTime::currentDateTime)
{
    // An empty directory stays empty; with a slash added it would become the root directory.
    if (!FProgramDirectory.isEmpty() && !FProgramDirectory.endsWith(u'/'))
        FProgramDirectory += u'/';
}

TWakeSession::~TWakeSession() = default;

// Returns true when the packet left without an error, on each interface if there were several.
// What throws before the try block, such as the password check or the packet's creation, goes to
// the caller and not into FSendErrors.
bool TWakeSession::WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite)
{
    const QByteArray password = aFavourite ? TRouzelFavouriteItem::CheckPassword(aFavourite->Password()) : QByteArray();
    const std::shared_ptr<IRouzel> rouzel = TRouzelI::Create(aMacAddress, password);
    QString text;
    rouzel->GetPacketText(text);
    FView->ShowOutputText(text);

    // The settings may not exist yet when a caller sends before start-up.
    const QString boundIp = FConfig ? FConfig->BoundIp() : QString();
    // The favourite's own host and port come before the settings, and those before the defaults. A
    // host of blanks counts as not set.
    QString host = FConfig ? FConfig->Host() : TConfig::DefaultHost;
    quint16 port = FConfig ? FConfig->Port() : TConfig::DefaultPort;
    if (aFavourite && !aFavourite->Host().trimmed().isEmpty())
        host = aFavourite->Host();
    // Tests whether a port is set, not its value, so a stored 0 also replaces the port from the
    // settings.
    if (aFavourite && aFavourite->Port())
        port = *aFavourite->Port();
    // A bound address wins over every interface; IPv6 has no broadcast to spread.
    if (FConfig && FConfig->AllInterfaces() && boundIp.isEmpty() && !host.contains(u':')) {
        const QList<TInterfaceAddress> interfaces = BroadcastAddresses();
        if (!interfaces.isEmpty())
            return WakeOnEveryInterface(aMacAddress, rouzel->GetPacket(), interfaces, host, port);
    }
    try {
        // FClient is kept between sends, so it is closed, set up and opened afresh each time. The
        // bound address is set even when empty, as it replaces the one the last interface round
        // left behind.
        FClient.SetActive(false);
        FClient.SetBoundIP(boundIp);
        FClient.SetBroadcastEnabled(true);
        FClient.SetActive(true);
        FClient.Broadcast(rouzel->GetPacket(), port, host);
        FView->ShowStatusText(
            ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMacAddress));
        return true;
    } catch (const Exception& e) {
        FSendErrors.append(e.Message());
        FView->ShowStatusText(e.Message());
    } catch (const std::exception& e) {
        FSendErrors.append(QString::fromLocal8Bit(e.what()));
        FView->ShowStatusText(FSendErrors.back());
    }
    // Both handlers have added to FSendErrors by now, as WakeOnEveryInterface does before it
    // returns false. SendOnSchedule relies on this when it takes back() for the log.
    return false;
}

bool TWakeSession::WakeOnEveryInterface(const QString& aMacAddress, const QByteArray& aPacket,
                                        const QList<TInterfaceAddress>& aInterfaces, const QString& aHost,
                                        quint16 aPort)
{
    // The limited broadcast leaves by one route only: each interface gets its directed one.
    const QString trimmed = aHost.trimmed();
    // An empty host is treated like the default one: each interface sends to its own broadcast
    // address. Any other host is used unchanged on every interface.
    const bool limited = trimmed.isEmpty() || trimmed == TConfig::DefaultHost;
    QStringList failures;
    for (const TInterfaceAddress& i : aInterfaces) {
        QString error;
        try {
            FClient.SetActive(false);
            FClient.SetBoundIP(i.Address);
            FClient.SetBroadcastEnabled(true);
            FClient.SetActive(true);
            FClient.Broadcast(aPacket, aPort, limited ? i.Broadcast : aHost);
            continue;
        } catch (const Exception& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // A failed interface does not end the round. With three interfaces and one failure, two
        // packets are sent, one entry is added to FSendErrors and the result is still false.
        failures.append(i.Interface + QStringLiteral(": ") + error.trimmed());
    }
    const QString sent = ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMacAddress);
    if (failures.isEmpty()) {
        FView->ShowStatusText(sent);
        return true;
    }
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

// aItem is the favourite being edited and is told apart by its address in memory, so it may keep
// its own name. With null the name is compared with every favourite.
void TWakeSession::CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    if (!FFav)
        return;
    for (qsizetype i = 0; i < FFav->Count(); ++i) {
        const TRouzelFavouriteItem& other = (*FFav)[i];
        if (&other != aItem && SameTextAscii(other.Name(), aName))
            throw ERouzelFavouriteException(gettext(QStringLiteral("A favourite with this name already exists!")));
    }
    // A section the last load could not read is written back under its name.
    if (FFav->IsUnreadSectionName(aName))
        throw ERouzelFavouriteException(gettext(QStringLiteral("A favourite with this name already exists!")));
}

// The order matters: the language is set before the favourites are read, so a fault in their file
// is reported in it. An exception from the load leaves before anything is sent.
bool TWakeSession::Startup(const TStartPara& aParams)
{
    FConfig = std::make_unique<TConfig>(SettingsFileName());
    ApplyLanguage(FConfig->Language());
    FFav = std::make_unique<TRouzelFavouriteList>();
    FFav->LoadFromFile(FavouritesFileName());
    FView->FavouritesChanged();
    SendOnStartup();

    if (aParams.Mac()) {
        FView->ShowMacText(aParams.Value());
        WakeUp(aParams.Value());
    }
    // This comes on top of SendOnStartup, so a favourite that is marked for start-up and also
    // named here is woken twice.
    if (aParams.Favourite()) {
        const qsizetype count = FFav->Count();
        const bool all = aParams.Value() == QStringLiteral("*");
        bool matched = false;
        for (qsizetype i = 0; i < count; ++i) {
            const TRouzelFavouriteItem& item = (*FFav)[i];
            if (all || SameTextAscii(aParams.Value(), item.Name())) {
                matched = true;
                FView->ShowMacText(item.MAC());
                WakeUp(item.MAC(), &item);
            }
        }
        // Waking nothing is most likely a typo or the wrong file, which a cron
        // job would never show: it counts as a failed send.
        if (!matched) {
            const QString file = QDir::toNativeSeparators(FavouritesFileName());
            FSendErrors.append(
                all ? gettext(QStringLiteral("No favourites are stored in %1.")).arg(file)
                    : gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
            FView->ShowStatusText(FSendErrors.back());
        }
    }
    return aParams.Silent();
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
    // An invalid time counts as day zero, so compared with the present it lies far more than a
    // minute away and ScheduleTick goes ahead.
    if (!aTime.isValid())
        return 0;
    // Reads the date and time as shown, without converting zones, so a local time and one labelled
    // UTC compare by what the clock says. 31 December 1899, 01:00 gives 86400000 + 3600000 =
    // 90000000.
    return (aTime.date().toJulianDay() - DayZero) * 86400000 + aTime.time().msecsSinceStartOfDay();
}

} // namespace

qint64 TWakeSession::MinutesBetween(const QDateTime& a, const QDateTime& b)
{
    // Whole minutes, cut off, in either direction: 59999 ms gives 0 and 60000 ms gives 1.
    return std::abs(WallClockMs(a) - WallClockMs(b)) / 60000;
}

void TWakeSession::ScheduleTick()
{
    const QDateTime now = FClock();
    // FLastTimeCheck holds the start of a minute. After a tick at 07:30:40 it is 07:30:00, so a
    // tick at 07:30:59 returns here and one at 07:31:00 goes on. A minute in which no tick comes
    // is not made up later.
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
        // The schedule is a time of day, placed on the date of aTime. For a schedule of 07:30:00
        // the tick for 07:30 gives 0 minutes and sends, while 07:29 and 07:31 give 1 and are
        // passed over.
        const QDateTime target(aTime.date(), FractionToTime(item.Schedule()), Qt::UTC);
        const qint64 minutes = MinutesBetween(aTime, target);
        if (minutes != 0)
            continue;
        FView->ShowStatusText(QStringLiteral("MinutesBetween: ") + QString::number(minutes) + QStringLiteral("Send: ") +
                              FormatLongTime(aTime.time()));
        FView->ShowMacText(item.MAC());
        // The next status text hides a failed send; the log keeps it.
        if (!WakeUp(item.MAC(), &item))
            qCWarning(RouzelLog).noquote() << item.Name() + QStringLiteral(": ") + FSendErrors.back().trimmed();
    }
}
