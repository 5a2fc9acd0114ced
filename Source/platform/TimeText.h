#pragma once

#include <QString>
#include <QTime>
#include <optional>

// Times of day in the user's long time format: hours, minutes and seconds as
// the locale writes them, without a time zone.
QString LongTimeFormat();
QString FormatLongTime(const QTime& aTime);
std::optional<QTime> ParseTime(const QString& aText);

// A time of day as a fraction of a day, and back (to the nearest millisecond).
double TimeToFraction(const QTime& aTime);
QTime FractionToTime(double aFraction);
