#include "platform/files/IniSectionName.h"

#include "platform/text/IntegerText.h"

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A code unit that cannot stand in a header line or in UTF-8 as it is.
bool NeedsEscape(QStringView aName, qsizetype i)
{
    const QChar c = aName[i];
    if (IsIniLineBreak(c.unicode()))
        return true;
    if (c.isHighSurrogate())
        return i + 1 >= aName.size() || !aName[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !aName[i - 1].isHighSurrogate();
    return false;
}

bool IsHexDigit(QChar c)
{
    return HexDigitValue(c) >= 0;
}

} // namespace

QString EncodeIniSectionName(const QString& aName)
{
    const qsizetype n = aName.size();
    bool plain = !(n > 0 && (IsBlank(aName.front()) || IsBlank(aName.back()))) &&
                 !(n >= 2 && aName.front() == u'"' && aName.back() == u'"');
    for (qsizetype i = 0; plain && i < n; ++i)
        plain = aName[i] != u']' && !NeedsEscape(aName, i);
    if (plain)
        return aName;
    QString out;
    out.reserve(n + 8);
    out += u'"';
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aName[i];
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u']' || NeedsEscape(aName, i)) {
            // Never a "]" in the escape, or the header would end there.
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString DecodeIniSectionName(const QString& aHeaderName)
{
    const qsizetype n = aHeaderName.size();
    if (IsPlainIniSectionName(aHeaderName))
        return aHeaderName;
    QString name;
    name.reserve(n);
    for (qsizetype i = 1; i < n - 1; ++i) {
        QChar c = aHeaderName[i];
        if (c == u'\\' && i + 1 < n - 1) {
            if (aHeaderName[i + 1] == u'u' && i + 5 < n - 1 && IsHexDigit(aHeaderName[i + 2]) &&
                IsHexDigit(aHeaderName[i + 3]) && IsHexDigit(aHeaderName[i + 4]) && IsHexDigit(aHeaderName[i + 5])) {
                c = QChar(char16_t(aHeaderName.mid(i + 2, 4).toUShort(nullptr, 16)));
                i += 5;
            } else {
                c = aHeaderName[++i];
            }
        }
        name += c;
    }
    // Only the exact form writing makes is a quoted name; anything else is a
    // header someone wrote by hand and means what it says.
    return EncodeIniSectionName(name) == aHeaderName ? name : aHeaderName;
}
