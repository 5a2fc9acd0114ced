/*
 * Checks texts meant as a MAC, a password, a port or an ssh destination. The Check functions
 * report a bad text by throwing ERouzelFavouriteException, so callers have one type to catch; the
 * two Is functions just answer yes or no.
 */
#include "core/values/ValueChecks.h"

#include "core/packet/uMyRouzel.h"
#include "platform/text/Catalog.h"
#include "platform/text/IntegerText.h"

bool CheckMac(QStringView aText)
{
    if (aText.size() != 17)
        throw ERouzelFavouriteException(QStringLiteral("MAC address must contain 17 characters!"));
    for (qsizetype i = 0; i < 17; ++i) {
        const char16_t c = aText[i].unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        // For i = 14, 15 % 3 is 0 and a separator is due; for the last, i = 16, 17 % 3 is 2 and a
        // hex digit is due.
        const bool separator = (i + 1) % 3 == 0;
        const bool ok = separator ? (lower == u':' || lower == u'-')
                                  : ((lower >= u'0' && lower <= u'9') || (lower >= u'a' && lower <= u'f'));
        if (!ok)
            throw ERouzelFavouriteException(QStringLiteral("MAC address contains wrong characters!"));
    }
    return true;
}

QByteArray CheckPassword(const QString& aText)
{
    // The packet class does the parsing and throws its own type; the message is carried over
    // unchanged.
    try {
        return TRouzelI::ParsePassword(aText);
    } catch (const EMyRouzelException& e) {
        throw ERouzelFavouriteException(e.Message());
    }
}

std::optional<quint16> CheckPort(const QString& aText)
{
    // No port is kept apart from port 0, which is a valid number here.
    if (aText.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<qint32> port = TryStrToInt(aText);
    if (!port || *port < 0 || *port > 65535)
        throw ERouzelFavouriteException(gettext(QStringLiteral("Port must be a number from 0 to 65535, or empty")));
    // The range check above makes this narrowing lossless.
    return quint16(*port);
}

bool IsControlOrSpace(QChar c)
{
    // The category is needed besides isSpace: a zero-width space (U+200B) is a format character,
    // not a space.
    return c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
           c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool IsSafeSshDestination(const QString& aValue)
{
    if (aValue.startsWith(u'-'))
        return false;
    // No host or user name holds shell syntax; refusing it keeps a value
    // meant as a command from ever looking like a destination.
    static const QString ShellSyntax = QStringLiteral(";|&$`'\"\\<>(){}*?!#~");
    for (const QChar c : aValue)
        if (IsControlOrSpace(c) || ShellSyntax.contains(c))
            return false;
    return true;
}

void CheckSshDestination(const QString& aKey, const QString& aValue)
{
    if (!IsSafeSshDestination(aValue))
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("%1 must be an ssh destination (user@host, a Host from ~/.ssh/config or "
                                   "ssh://user@host:port), without spaces and not starting with \"-\"."))
                .arg(aKey));
}
