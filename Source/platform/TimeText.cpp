/*
 * Writes times of day in the system locale's long format, reads them back by trying that format
 * before shorter and fixed ones, and converts them to and from fractions of a day.
 */
#include "TimeText.h"

#include <QLocale>
#include <cmath>

QString LongTimeFormat()
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Qt's long format names the zone; the time of day has none.
    format.remove(QLatin1String("tttt")).remove(QLatin1String("ttt")).remove(u't');
    return format.trimmed();
}

QString FormatLongTime(const QTime& aTime)
{
    return QLocale::system().toString(aTime, LongTimeFormat());
}

std::optional<QTime> ParseTime(const QString& aText)
{
    const QString text = aText.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QLocale locale = QLocale::system();
    for (const QString& format : {LongTimeFormat(), locale.timeFormat(QLocale::ShortFormat),
                                  QStringLiteral("HH:mm:ss"), QStringLiteral("H:mm:ss"), QStringLiteral("HH:mm"),
                                  QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP")}) {
        QTime t = locale.toTime(text, format);
        // A second try in the C locale reads English AM and PM where the system locale has other
        // markers.
        if (!t.isValid())
            t = QLocale::c().toTime(text, format);
        if (t.isValid())
            return t;
    }
    return std::nullopt;
}

double TimeToFraction(const QTime& aTime)
{
    return aTime.msecsSinceStartOfDay() / 86400000.0;
}

QTime FractionToTime(double aFraction)
{
    // floor, unlike a cast, brings negative input into range: -0.25 becomes 0.75, which is 18:00.
    double day = aFraction - std::floor(aFraction);
    // Rounding can reach a full day: 0.999999999 gives 86400000, which the remainder wraps to
    // midnight.
    qint64 ms = qint64(std::llround(day * 86400000.0)) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}
