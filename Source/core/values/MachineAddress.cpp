/*
 * Judges by its form alone whether a text can be an IP address or a host name.
 * IsMachineAddressForm trims first and accepts an empty text; the two checks it calls take the
 * text as it stands.
 */
#include "core/values/MachineAddress.h"

#include "platform/net/SocketAddress.h"

#include <QStringList>

bool IsIpAddress(const QString& aText)
{
    if (TSocketAddress::FromNumeric(aText).IsIPv4())
        return true;
    // A zone (fe80::1%eth0) names an interface: one label of its own.
    const qsizetype zone = aText.indexOf(u'%');
    // The zone needs 1 to 15 characters. In fe80::1%eth0 the '%' is at 7 and the size is 12, which
    // leaves 4.
    if (zone >= 0 && (zone + 1 >= aText.size() || zone + 1 + 15 < aText.size()))
        return false;
    return TSocketAddress::FromNumeric(zone < 0 ? aText : aText.first(zone)).IsIPv6();
}

bool IsHostName(const QString& aText)
{
    QString name = aText;
    // One closing dot is allowed. "host.." still fails, as an empty label remains.
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name.size() > 253)
        return false;
    const QStringList labels = name.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label)
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
                  c == u'_'))
                return false;
    }
    // 1.2.3 or 300.1.1.1 would be a mistyped address, not a name.
    bool digitsOnly = true;
    // Only the last label counts, so 10.example passes.
    for (const QChar c : labels.last())
        digitsOnly = digitsOnly && c.isDigit();
    return !digitsOnly;
}

bool IsMachineAddressForm(const QString& aText)
{
    const QString text = aText.trimmed();
    return text.isEmpty() || IsIpAddress(text) || IsHostName(text);
}
