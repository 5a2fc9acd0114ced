/*
 * Turns a time of day into a locale's long time text and reads such text back. The constructor
 * splits the locale's format strings into tokens and keeps only the clock type, leading zero,
 * separator, designators and their place; Format and QtFormat build from those fields, so both
 * give one layout. Parse is looser: it finds the numbers first, then takes what stands before or
 * after them as the designator. The free functions build a new TLongTimeFormat on each call and so
 * ask the system locale again.
 */
#include "platform/text/TimeText.h"

#include <QHash>
#include <QList>
#include <cmath>

namespace {

// Text is never empty: a field holds its letter at least once and a literal at least one
// character, so front() needs no check.
struct TToken
{
    bool Literal;
    QString Text;
};

// Splits a QLocale time format into field tokens (runs of one letter) and
// literal text, with quoting undone.
QList<TToken> Tokenize(const QString& aFormat)
{
    QList<TToken> tokens;
    // Neighbouring literal characters join one token, quoted or not, so the token after a literal
    // is always a field.
    auto addLiteral = [&tokens](QChar c) {
        if (tokens.isEmpty() || !tokens.back().Literal)
            tokens.append(TToken{true, QString()});
        tokens.back().Text += c;
    };
    const qsizetype n = aFormat.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = aFormat[i];
        if (c == u'\'') {
            // Outside quotes, a doubled quote is one literal quote.
            if (i + 1 < n && aFormat[i + 1] == u'\'') {
                addLiteral(c);
                i += 2;
                continue;
            }
            // Inside quotes a doubled quote is one character, so 'o''clock' gives o'clock. An
            // unclosed quote runs to the end of the format.
            for (++i; i < n; ++i) {
                if (aFormat[i] == u'\'') {
                    if (i + 1 < n && aFormat[i + 1] == u'\'') {
                        addLiteral(c);
                        ++i;
                        continue;
                    }
                    break;
                }
                addLiteral(aFormat[i]);
            }
            ++i;
        } else if (c.isLetter() && c.unicode() < 128) {
            // Only the same letter in the same case continues a run: "HH:mm" gives HH, a literal
            // colon and mm, while "Ap" gives two fields, A and p.
            qsizetype j = i;
            while (j < n && aFormat[j] == c)
                ++j;
            tokens.append(TToken{false, aFormat.mid(i, j - i)});
            i = j;
        } else {
            addLiteral(c);
            ++i;
        }
    }
    return tokens;
}

qsizetype FindField(const QList<TToken>& aTokens, std::initializer_list<char16_t> aLetters)
{
    // The first matching token in the format wins, whatever the order of aLetters; -1 means there
    // is none.
    for (qsizetype i = 0; i < aTokens.size(); ++i)
        if (!aTokens[i].Literal)
            for (char16_t l : aLetters)
                if (aTokens[i].Text.front() == l)
                    return i;
    return -1;
}

// The literal between the hours and the minutes when it is one character
// that can stand between numbers.
QString SeparatorOf(const QString& aFormat)
{
    const QList<TToken> tokens = Tokenize(aFormat);
    const qsizetype hour = FindField(tokens, {u'H', u'h'});
    if (hour < 0 || hour + 2 >= tokens.size() || !tokens[hour + 1].Literal || tokens[hour + 2].Text.front() != u'm')
        return QString();
    const QString sep = tokens[hour + 1].Text;
    // "H:mm" yields the colon. A unit such as the h in "HH'h'mm" is refused, because Parse takes
    // no letter or blank between numbers.
    if (sep.size() != 1 || sep[0].isLetterOrNumber() || sep[0].isSpace())
        return QString();
    return sep;
}

// Designators compare without case, blanks and dots: "a. m.", "a.m." and
// "AM" are one designator.
QString DesignatorKey(QStringView aText)
{
    QString key;
    key.reserve(aText.size());
    for (QChar c : aText)
        if (!c.isSpace() && c != u'.')
            key += c;
    return key.toCaseFolded();
}

// Every designator some locale uses: false for AM, true for PM; one that means
// AM somewhere and PM elsewhere is left out.
const QHash<QString, bool>& AllDesignators()
{
    static const QHash<QString, bool> designators = [] {
        // Holds 0 for AM, 1 for PM and -1 for both. Once -1, an entry stays so, as it differs from
        // either value of pm.
        QHash<QString, int> seen;
        const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& l : locales)
            for (int pm = 0; pm < 2; ++pm) {
                const QString key = DesignatorKey(pm ? l.pmText() : l.amText());
                if (key.isEmpty())
                    continue;
                auto it = seen.find(key);
                if (it == seen.end())
                    seen.insert(key, pm);
                else if (it.value() != pm)
                    it.value() = -1;
            }
        QHash<QString, bool> result;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value() >= 0)
                result.insert(it.key(), it.value() == 1);
        return result;
    }();
    return designators;
}

QString TwoDigits(int aValue)
{
    return QString::number(aValue).rightJustified(2, u'0');
}

} // namespace

TLongTimeFormat::TLongTimeFormat(const QLocale& aLocale)
{
    const QList<TToken> tokens = Tokenize(aLocale.timeFormat(QLocale::LongFormat));
    const qsizetype hour = FindField(tokens, {u'H', u'h'});
    const qsizetype designator = FindField(tokens, {u'A', u'a'});
    // The designator field decides the clock, not the case of the hour letter.
    FTwelveHour = designator >= 0;
    FLeadingZero = hour < 0 || tokens[hour].Text.size() >= 2;
    FDesignatorFirst = FTwelveHour && hour >= 0 && designator < hour;
    // The short format carries the plain separator where the long one spells
    // the units out (as Korean and Japanese do).
    FSeparator = SeparatorOf(aLocale.timeFormat(QLocale::ShortFormat));
    if (FSeparator.isEmpty())
        FSeparator = SeparatorOf(aLocale.timeFormat(QLocale::LongFormat));
    if (FSeparator.isEmpty())
        FSeparator = QStringLiteral(":");
    FAm = aLocale.amText();
    FPm = aLocale.pmText();
    // Folded once here, so that Parse compares keys with keys.
    FAmKey = DesignatorKey(FAm);
    FPmKey = DesignatorKey(FPm);
}

QString TLongTimeFormat::Format(const QTime& aTime) const
{
    if (!aTime.isValid())
        return QString();
    int hour = aTime.hour();
    QString designator;
    if (FTwelveHour) {
        designator = hour < 12 ? FAm : FPm;
        // Hours 0 and 12 both show as 12: 00:05 becomes 12:05 with the AM text, 13:05 becomes 1:05
        // with the PM text.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString text = (FLeadingZero ? TwoDigits(hour) : QString::number(hour)) + FSeparator + TwoDigits(aTime.minute()) +
                   FSeparator + TwoDigits(aTime.second());
    if (designator.isEmpty())
        return text;
    return FDesignatorFirst ? designator + u' ' + text : text + u' ' + designator;
}

QString TLongTimeFormat::QtFormat() const
{
    QString hour = FTwelveHour ? QStringLiteral("h") : QStringLiteral("H");
    if (FLeadingZero)
        hour += hour;
    // The separator is quoted so that Qt copies it as it is; a quote within it must be doubled to
    // survive that.
    const QString sep = u'\'' + QString(FSeparator).replace(u'\'', QStringLiteral("''")) + u'\'';
    const QString time = hour + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
    if (!FTwelveHour)
        return time;
    return FDesignatorFirst ? QStringLiteral("Ap ") + time : time + QStringLiteral(" Ap");
}

std::optional<QTime> TLongTimeFormat::Parse(QStringView aText) const
{
    qsizetype begin = 0, end = aText.size();
    while (begin < end && aText[begin].isSpace())
        ++begin;
    while (end > begin && aText[end - 1].isSpace())
        --end;
    qsizetype first = begin;
    while (first < end && !aText[first].isDigit())
        ++first;
    if (first == end)
        return std::nullopt;
    // A digit is known to exist at first, so this search stops there at the latest.
    qsizetype last = end - 1;
    while (!aText[last].isDigit())
        --last;

    // "9:05 pm" fills 9 and 5 and leaves the seconds 0.
    int numbers[3] = {0, 0, 0};
    int count = 0;
    qsizetype i = first;
    for (;;) {
        if (count == 3)
            return std::nullopt;
        int digits = 0;
        for (; i <= last && aText[i].isDigit(); ++i, ++digits)
            if (digits < 2) // a longer run is refused below; it must not overflow on the way
                numbers[count] = numbers[count] * 10 + aText[i].digitValue();
        // "1::2" has an empty number and "123:4" one that is too long; both are refused.
        if (digits == 0 || digits > 2)
            return std::nullopt;
        ++count;
        if (i > last)
            break;
        // The separators need not be alike, so "7.30:15" is read too. As the text ends with a
        // digit at last, another number must follow each separator.
        const QChar sep = aText[i];
        if (sep.isLetterOrNumber() || sep.isSpace())
            return std::nullopt;
        ++i;
    }
    if (count < 2)
        return std::nullopt;

    const QStringView before = aText.mid(begin, first - begin).trimmed();
    const QStringView after = aText.mid(last + 1, end - last - 1).trimmed();
    // A designator may stand on one side only.
    if (!before.isEmpty() && !after.isEmpty())
        return std::nullopt;
    int hour = numbers[0];
    const int minute = numbers[1], second = numbers[2];
    if (minute > 59 || second > 59)
        return std::nullopt;

    const QStringView designator = before.isEmpty() ? after : before;
    if (designator.isEmpty())
        return hour <= 23 ? std::optional<QTime>(QTime(hour, minute, second)) : std::nullopt;

    // This locale's own designators come first, so they win where another locale uses the same
    // text otherwise; then English, then the table. A designator of dots alone folds to an empty
    // key, which must not match a locale without designators.
    const QString key = DesignatorKey(designator);
    bool pm;
    if (!FAmKey.isEmpty() && key == FAmKey)
        pm = false;
    else if (!FPmKey.isEmpty() && key == FPmKey)
        pm = true;
    else if (key == u"am" || key == u"pm")
        pm = key == u"pm";
    else if (const auto it = AllDesignators().constFind(key); it != AllDesignators().cend())
        pm = it.value();
    else
        return std::nullopt;
    if (hour > 12)
        return std::nullopt;
    // 12 counts as 0 before the PM half is added: 12 AM gives 0, 12 PM gives 12 and 1 PM gives 13.
    hour %= 12;
    if (pm)
        hour += 12;
    return QTime(hour, minute, second);
}

QString LongTimeFormat()
{
    return TLongTimeFormat().QtFormat();
}

QString FormatLongTime(const QTime& aTime)
{
    return TLongTimeFormat().Format(aTime);
}

std::optional<QTime> ParseTime(const QString& aText)
{
    return TLongTimeFormat().Parse(aText);
}

double TimeToFraction(const QTime& aTime)
{
    // The divisor is the milliseconds in a day, so noon gives 0.5.
    return aTime.msecsSinceStartOfDay() / 86400000.0;
}

QTime FractionToTime(double aFraction)
{
    // NaN and the infinities have no fraction to take and become midnight.
    if (!std::isfinite(aFraction))
        return QTime(0, 0);
    // Whole days drop out, and floor keeps the rest positive: 1.5 gives noon, -0.25 gives 0.75,
    // which is 18:00.
    double day = aFraction - std::floor(aFraction);
    // A fraction just below 1 can round up to 86400000, which is no time of day; the remainder
    // wraps it to midnight.
    qint64 ms = qint64(std::llround(day * 86400000.0)) % 86400000;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}
