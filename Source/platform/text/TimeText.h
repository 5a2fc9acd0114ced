#pragma once

#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

// The long time format of a locale, built the way the user's regional
// settings describe it: hours (two digits when the locale writes a leading
// zero), the locale's time separator, two-digit minutes, the separator, two-
// digit seconds, and on a 12-hour clock the AM or PM designator after the
// time with one blank before it, or before the time with one blank after it.
// Digits are always ASCII, so a file stays readable under every locale.
class TLongTimeFormat
{
public:
    explicit TLongTimeFormat(const QLocale& aLocale = QLocale::system());

    QString Format(const QTime& aTime) const;

    // Reads this format, the 24-hour form H:MM:SS and the 12-hour form with
    // an AM/PM designator (this locale's, English, or any other locale's that
    // is not ambiguous), so times written under another locale keep their
    // value. Seconds may be left out; any separator between the numbers that
    // is a single punctuation character is accepted. Nothing if the text is
    // no time of day.
    std::optional<QTime> Parse(QStringView aText) const;

    // The same format as a QLocale/QTime format string.
    QString QtFormat() const;

    bool TwelveHour() const { return FTwelveHour; }
    const QString& Separator() const { return FSeparator; }

private:
    bool FTwelveHour = false;
    bool FLeadingZero = true;
    bool FDesignatorFirst = false;
    QString FSeparator = QStringLiteral(":");
    QString FAm, FPm;
    QString FAmKey, FPmKey;
};

// The same for the user's regional settings (the system locale).
QString LongTimeFormat();
QString FormatLongTime(const QTime& aTime);
std::optional<QTime> ParseTime(const QString& aText);

// A time of day as a fraction of a day, and back (to the nearest millisecond).
double TimeToFraction(const QTime& aTime);
QTime FractionToTime(double aFraction);
