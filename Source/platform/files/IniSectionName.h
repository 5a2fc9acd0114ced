#pragma once

#include <QString>
#include <QStringView>

// A section name in the form that reads back as the same name. A header
// trims blanks and ends at the first "]", and a name must stay on its line,
// so a name with blanks at either end, a "]", a line break or half a
// surrogate pair is written in double quotes with backslash escapes: "\\"
// for "\", "\uXXXX" (hex code unit) for the others. A name that is itself in
// double quotes gets a pair more. Every other name is written as it is.
// Reading undoes the quotes only where they are exactly what writing makes,
// so hand-written headers read as they always did.
QString EncodeIniSectionName(const QString& aName);
QString DecodeIniSectionName(const QString& aHeaderName);
// Whether aHeaderName is a name as it stands, which decoding gives back unchanged.
inline bool IsPlainIniSectionName(QStringView aHeaderName)
{
    return aHeaderName.size() < 2 || aHeaderName.front() != u'"' || aHeaderName.back() != u'"';
}

// A code unit that ends a line in an INI file (NUL included: it ends the
// line for the readers of this format).
inline bool IsIniLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0;
}
