/*
 * Parses integers, folds and compares ASCII text, and locates the program's own folders. A failed
 * parse is an empty optional, which StrToIntDef turns into its default. Case folding touches a to
 * z alone, so comparisons do not depend on the locale. The catalog and module lookups test the
 * disk at each call, first beside the given program folder and then in a share or lib tree one
 * level up.
 */
#include "SysUtils.h"

#include <QFileInfo>
#include <QDir>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

namespace {

char16_t AsciiUpperChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

} // namespace

// Takes leading spaces, one sign and an optional $, x or 0x prefix, then digits up to the very
// end: " -$10" gives -16, while "12 " and a bare "0x" give nothing.
std::optional<qint32> TryStrToInt(const QString& aText)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == u'+' || aText[i] == u'-')) {
        negative = aText[i] == u'-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;

    bool hex = false;
    if (aText[i] == u'$' || aText[i] == u'x' || aText[i] == u'X') {
        hex = true;
        ++i;
    } else if (aText[i] == u'0' && i + 1 < n && (aText[i + 1] == u'x' || aText[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i >= n)
        return std::nullopt;

    if (hex) {
        quint64 value = 0;
        for (; i < n; ++i) {
            const int d = HexDigitValue(aText[i]);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + quint64(d);
            // Checked after each digit, so value is at most 0xFFFFFFFF before the next
            // multiplication and cannot overflow 64 bits.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // All 32 bits are accepted and reinterpreted as signed: $FFFFFFFF becomes -1, and
        // -$FFFFFFFF becomes 1.
        qint32 result = qint32(quint32(value));
        // Negating INT_MIN wraps, as two's complement arithmetic does.
        return negative ? qint32(0u - quint32(result)) : result;
    }

    qint64 value = 0;
    for (; i < n; ++i) {
        const char16_t u = aText[i].unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        // The bound is one above the largest qint32 so that -2147483648 can pass; the check after
        // the sign is applied turns a positive 2147483648 away.
        if (value > 2147483648ll)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647ll)
        return std::nullopt;
    return qint32(value);
}

qint32 StrToIntDef(const QString& aText, qint32 aDefault)
{
    return TryStrToInt(aText).value_or(aDefault);
}

QString AsciiUpper(const QString& aText)
{
    QString result = aText;
    for (QChar& c : result)
        c = QChar(AsciiUpperChar(c.unicode()));
    return result;
}

bool SameTextAscii(QStringView a, QStringView b)
{
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

int CompareTextAscii(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Folding to upper case decides how letters sort against the characters between Z and a:
        // an underscore (95) follows B (66), so "a_" is greater than "ab".
        const char16_t x = AsciiUpperChar(a[i].unicode());
        const char16_t y = AsciiUpperChar(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// The inserted value is not searched in this call, but a further call on the result does search
// it, so chained calls should insert free text last.
QString ReplaceFirst(QString aFormat, const QString& aPlaceholder, const QString& aValue)
{
    const qsizetype at = aFormat.indexOf(aPlaceholder);
    if (at >= 0)
        aFormat.replace(at, aPlaceholder.size(), aValue);
    return aFormat;
}

QString ProgramFilePath()
{
#ifdef Q_OS_WIN
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(n)));
#else
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

QString ProgramDirectory()
{
    QString dir = QFileInfo(ProgramFilePath()).absolutePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

namespace {

QString WithSeparator(QString aDirectory)
{
    if (!aDirectory.endsWith(u'/'))
        aDirectory += u'/';
    return aDirectory;
}

} // namespace

QString ProgramCatalogDirectory(const QString& aProgramDirectory)
{
    const QString dir = WithSeparator(aProgramDirectory);
    const QString beside = dir + QStringLiteral("locale");
    // isDir, not exists: /usr/bin/locale is a program.
    if (QFileInfo(beside).isDir())
        return beside;
    const QString system = QDir::cleanPath(dir + QStringLiteral("../share/rouzel/locale"));
    // With neither folder present the one beside the program is returned, so the result may not
    // exist.
    return QFileInfo(system).isDir() ? system : beside;
}

QString ProgramModuleDirectory(const QString& aProgramDirectory)
{
    const QString dir = WithSeparator(aProgramDirectory);
#ifdef Q_OS_WIN
    const QString module = QStringLiteral("rouzel_gui.dll");
#else
    const QString module = QStringLiteral("librouzel_gui.so");
#endif
    if (QFileInfo(dir + module).isFile())
        return dir;
    // cleanPath folds the ".." and drops the trailing slash: /usr/bin/ leads to /usr/lib/rouzel,
    // which needs its separator back before the module name is appended.
    const QString system = WithSeparator(QDir::cleanPath(dir + QStringLiteral("../lib/rouzel")));
    return QFileInfo(system + module).isFile() ? system : dir;
}
