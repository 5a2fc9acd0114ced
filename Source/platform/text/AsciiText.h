#pragma once

#include <QString>
#include <QStringView>

// ASCII-only case folding, as the files and the command line compare names.
QString AsciiUpper(const QString& aText);
bool SameTextAscii(QStringView a, QStringView b);
int CompareTextAscii(QStringView a, QStringView b);
inline bool SameTextAscii(const QString& a, const QString& b)
{
    return SameTextAscii(QStringView(a), QStringView(b));
}
