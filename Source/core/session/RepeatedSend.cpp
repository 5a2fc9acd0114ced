/*
 * Holds the later packets of each wake in FWakes, with due times on one shared clock. With a
 * QCoreApplication, Arm sets a single-shot timer for the earliest wake and runs again at each
 * timeout. Without one, Drain loops over SendDue and sleeps in between. Both paths send through
 * SendDue, which also drops wakes that are finished or have failed. The remaining functions choose
 * count and interval and lend the command line's values to the settings.
 */
#include "core/session/RepeatedSend.h"

#include "core/favourites/uRouzelFavourite.h"
#include "core/settings/uConfig.h"
#include "core/settings/uStartPara.h"
#include "platform/net/UdpClient.h"
#include "platform/system/Exception.h"
#include "platform/text/Catalog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>

TRepeatedSends::TRepeatedSends(TSender aSender) : FSender(std::move(aSender))
{
    // The sockets are opened at the first send, so an object that never sends opens none.
    if (!FSender) {
        FSender = [this](const QByteArray& aPacket, const TPacketWay& aWay) {
            if (!FSockets)
                FSockets = std::make_unique<TUdpBatch>();
            FSockets->Send(aPacket, aWay.Port, aWay.Host, aWay.BoundIp);
        };
    }
    FClock.start();
}

TRepeatedSends::~TRepeatedSends() = default;

void TRepeatedSends::Add(const QByteArray& aPacket, const QList<TPacketWay>& aWays, int aMore, int aIntervalMs,
                         std::function<void(const QString&)> aFailed)
{
    if (aMore <= 0 || aWays.isEmpty())
        return;
    // A negative interval counts as 0, which makes the first of these packets due at once.
    const int interval = std::max(aIntervalMs, 0);
    FWakes.push_back(TWake{aPacket, aWays, aMore, interval, FClock.elapsed() + interval, std::move(aFailed)});
    Arm();
}

qint64 TRepeatedSends::SendDue()
{
    const qint64 now = FClock.elapsed();
    qint64 next = -1;
    // Sends may report failures, which may add wakes: walk by index.
    for (size_t i = 0; i < FWakes.size();) {
        if (FWakes[i].DueMs > now) {
            // Keeps the shortest wait: at 1000, wakes due at 1040 and 1100 give 40.
            next = next < 0 ? FWakes[i].DueMs - now : std::min(next, FWakes[i].DueMs - now);
            ++i;
            continue;
        }
        QString error;
        for (const TPacketWay& way : FWakes[i].Ways) {
            try {
                FSender(FWakes[i].Packet, way);
            } catch (const Exception& e) {
                error = e.Message();
            } catch (const std::exception& e) {
                error = QString::fromLocal8Bit(e.what());
            }
            if (!error.isNull())
                break;
        }
        // Left counts rounds over all ways, not datagrams. With 2 left, the first round leaves 1
        // and the wake stays; the second reaches 0 and it is erased.
        if (error.isNull() && --FWakes[i].Left > 0) {
            // From the send itself: a late packet never brings the next closer.
            FWakes[i].DueMs = FClock.elapsed() + FWakes[i].IntervalMs;
            continue; // looked at again: due now when the interval is 0
        }
        // Moved out first, because the entry is gone when the callback runs. The index stays, as
        // erasing shifts the next wake into its place.
        const std::function<void(const QString&)> failed = std::move(FWakes[i].Failed);
        FWakes.erase(FWakes.begin() + qsizetype(i));
        if (!error.isNull() && failed)
            failed(error);
    }
    return FWakes.empty() ? -1 : std::max<qint64>(next, 0);
}

void TRepeatedSends::Arm()
{
    if (!QCoreApplication::instance())
        return;
    if (!FTimer) {
        FTimer = std::make_unique<QTimer>();
        FTimer->setSingleShot(true);
        FTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Arm(); });
    }
    qint64 wait = -1;
    if (!FWakes.empty()) {
        const qint64 now = FClock.elapsed();
        const auto first = std::min_element(FWakes.begin(), FWakes.end(),
                                            [](const TWake& a, const TWake& b) { return a.DueMs < b.DueMs; });
        // SendDue runs only when the earliest wake is due. With an interval of 0, Add itself gets
        // here, so a packet leaves before Add returns.
        wait = first->DueMs > now ? first->DueMs - now : SendDue();
    }
    if (wait >= 0)
        FTimer->start(int(wait));
    else
        FTimer->stop();
}

void TRepeatedSends::Drain()
{
    if (QCoreApplication::instance())
        return;
    // A wait of 0 means something is due already, so the loop goes on without sleeping.
    for (qint64 wait = SendDue(); wait >= 0; wait = SendDue())
        if (wait > 0)
            QThread::msleep(quint64(wait));
}

int PacketCount(const TRouzelFavouriteItem* aFavourite, const TConfig* aConfig)
{
    // A count of 5 set on the favourite wins over 3 in the settings.
    if (aFavourite && aFavourite->Repeat())
        return *aFavourite->Repeat();
    return aConfig ? aConfig->Repeat() : TConfig::DefaultRepeat;
}

int PacketInterval(const TConfig* aConfig)
{
    return aConfig ? aConfig->RepeatInterval() : TConfig::DefaultRepeatInterval;
}

QString PacketSentText(const QString& aMac, int aCount)
{
    if (aCount <= 1)
        return ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMac);
    return gettext(QStringLiteral("Packet sent to %1 (%2 packets)")).arg(aMac).arg(aCount);
}

TCommandLineRepeat::TCommandLineRepeat(TConfig* aConfig, const TStartPara& aParams) : FConfig(aConfig)
{
    if (!FConfig)
        return;
    // Both values are saved before either is replaced, for the destructor to put back.
    FRepeat = FConfig->Repeat();
    FInterval = FConfig->RepeatInterval();
    // A count must be above 0 to replace the setting, but an interval of 0 is a real choice, so
    // only a negative one leaves the setting alone.
    if (aParams.RepeatCount() > 0)
        FConfig->SetRepeat(aParams.RepeatCount());
    if (aParams.IntervalMs() >= 0)
        FConfig->SetRepeatInterval(aParams.IntervalMs());
}

TCommandLineRepeat::~TCommandLineRepeat()
{
    if (!FConfig)
        return;
    // Written back even if nothing was replaced, so the config must outlive this object.
    FConfig->SetRepeat(FRepeat);
    FConfig->SetRepeatInterval(FInterval);
}
