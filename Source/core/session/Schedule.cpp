// The daily schedule: which favourites a minute of the wall clock wakes.
#include "core/session/WakeSession.h"

#include "platform/system/Log.h"
#include "platform/text/TimeText.h"

#include <QScopedValueRollback>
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
        const QScopedValueRollback<bool> scheduling(FScheduling, true);
        if (!WakeUp(item.MAC(), &item))
            ScheduledWakeFailed(item.Name(), FSendErrors.back().trimmed());
    }
}

void TWakeSession::ScheduledWakeFailed(const QString& aName, const QString& aError)
{
    // The next status text hides a failed send; the log keeps it.
    qCWarning(RouzelLog).noquote() << aName + QStringLiteral(": ") + aError;
    FView->ScheduledWakeFailed(aName, aError);
}
