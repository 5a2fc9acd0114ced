// The daily schedule: which favourites a minute of the wall clock wakes.
#include "core/session/WakeScheduler.h"

#include "core/session/FavouritesStore.h"
#include "core/session/Waker.h"
#include "platform/text/TimeText.h"

#include <cstdlib>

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

TWakeScheduler::TWakeScheduler(const TFavouritesStore& aStore, TWaker& aWaker)
    : FStore(aStore), FWaker(aWaker), FClock(&QDateTime::currentDateTime)
{
}

qint64 TWakeScheduler::MinutesBetween(const QDateTime& a, const QDateTime& b)
{
    return std::abs(WallClockMs(a) - WallClockMs(b)) / 60000;
}

void TWakeScheduler::Tick()
{
    const QDateTime now = FClock();
    if (MinutesBetween(now, FLastTimeCheck) < 1)
        return;
    const QTime t = now.time();
    // Kept as a plain wall-clock value: no zone may shift it.
    FLastTimeCheck = QDateTime(now.date(), QTime(t.hour(), t.minute()), Qt::UTC);
    SendAt(FLastTimeCheck);
}

void TWakeScheduler::SendAt(const QDateTime& aTime)
{
    const TRouzelFavouriteList* const list = FStore.List();
    if (!list)
        return;
    const qsizetype count = list->Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = (*list)[i];
        if (!item.SendOnSchedule())
            continue;
        const QDateTime target(aTime.date(), FractionToTime(item.Schedule()), Qt::UTC);
        const qint64 minutes = MinutesBetween(aTime, target);
        if (minutes != 0)
            continue;
        IWakeView& view = FWaker.View();
        view.ShowStatusText(QStringLiteral("MinutesBetween: ") + QString::number(minutes) + QStringLiteral("Send: ") +
                            FormatLongTime(aTime.time()));
        view.ShowMacText(item.MAC());
        FWaker.WakeOnSchedule(item);
    }
}
