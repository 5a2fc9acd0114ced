#pragma once

#include <QChar>
#include <QString>
#include <optional>

// The integer text rule of the settings and favourites files: blanks, an
// optional sign, then decimal digits in the signed 32-bit range or hex digits
// after "$", "x", "X", "0x" or "0X", and nothing after them.
std::optional<qint32> TryStrToInt(const QString& aText);
qint32 StrToIntDef(const QString& aText, qint32 aDefault);

// 0..15 for an ASCII hexadecimal digit in either case, else -1.
int HexDigitValue(QChar c);
