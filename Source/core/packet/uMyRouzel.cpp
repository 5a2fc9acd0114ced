/*
 * Checks a MAC address and an optional SecureOn password and builds the wake packet from them: six
 * 0xFF bytes, the address sixteen times, then the password. The constructor does all of it in a
 * fixed order, so an object that exists holds a complete packet. ParsePassword turns typed text
 * into the password bytes beforehand, and GetPacketText writes the finished packet as hexadecimal
 * text.
 */
#include "core/packet/uMyRouzel.h"

#include "platform/text/Catalog.h"
#include "platform/text/IntegerText.h"

#include <QStringList>

namespace {

[[noreturn]] void RefusePassword()
{
    throw EMyRouzelException(gettext(QStringLiteral("SecureOn password must be 4 or 6 bytes as hexadecimal pairs "
                                                    "separated by ':' or '-' (01:23:45:67:89:AB), or 4 bytes as an "
                                                    "IPv4 address")));
}

} // namespace

std::shared_ptr<IRouzel> TRouzelI::Create(const QString& aMacAddress, const QByteArray& aPassword)
{
    return std::make_shared<TRouzelI>(aMacAddress, aPassword);
}

TRouzelI::TRouzelI(const QString& aMacAddress, const QByteArray& aPassword)
    : fDelimeter(u':'), fMacAddressString(aMacAddress), fPassword(aPassword)
{
    // Parsing fills fMacAddressBytes, which BuildPacket copies, so it must come first.
    ParseMacAddress();
    if (!fPassword.isEmpty() && fPassword.size() != 4 && fPassword.size() != 6)
        throw EMyRouzelException(gettext(QStringLiteral("SecureOn password must be 4 or 6 bytes long")));
    BuildPacket();
}

QByteArray TRouzelI::ParsePassword(const QString& aText)
{
    if (aText.isEmpty())
        return QByteArray();
    QByteArray bytes;
    const bool dotted = aText.contains(u'.');
    if (dotted) {
        // Four decimal parts of 0..255, as an IPv4 address is written.
        const QStringList parts = aText.split(u'.');
        for (const QString& p : parts) {
            bool digits = !p.isEmpty() && p.size() <= 3;
            for (QChar c : p)
                digits = digits && c >= u'0' && c <= u'9';
            // 256 stands for a part that is no number, so the test below stops on it as on 300;
            // three digits at most keep toInt from overflowing.
            const int v = digits ? p.toInt() : 256;
            if (v > 255)
                break;
            bytes += char(v);
        }
        // Both counts are needed: 1.2.3.4.x yields four bytes before it stops, but has five parts.
        if (parts.size() == 4 && bytes.size() == 4)
            return bytes;
    } else if (aText.size() == 11 || aText.size() == 17) {
        // Hex pairs with ':' or '-' between them, as a MAC address is written.
        for (qsizetype i = 0; i < aText.size(); i += 3) {
            const int hi = HexDigitValue(aText[i]);
            const int lo = HexDigitValue(aText[i + 1]);
            // The last pair has no separator; testing for the end first keeps aText[i + 2] in
            // range.
            const bool separator = i + 2 == aText.size() || aText[i + 2] == u':' || aText[i + 2] == u'-';
            if (hi < 0 || lo < 0 || !separator)
                RefusePassword();
            bytes += char(hi * 16 + lo);
        }
        return bytes;
    }
    RefusePassword();
}

void TRouzelI::ParseMacAddress()
{
    if (fMacAddressString.size() != 17)
        throw EMyRouzelException(QStringLiteral("MAC address string must be 17 characters long"));
    QString cleaned = fMacAddressString;
    cleaned.remove(fDelimeter);
    // Only ':' was removed, so an address written with '-' still has 17 characters and is refused.
    if (cleaned.size() != 12)
        throw EMyRouzelException(QStringLiteral("MAC address string must be 12 characters long after cleaning"));
    for (int i = 0; i < 6; ++i) {
        const int hi = HexDigitValue(cleaned[2 * i]);
        const int lo = HexDigitValue(cleaned[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw EMyRouzelException(
                QStringLiteral("MAC address is empty or contains illegal characters after cleaning"));
        fMacAddressBytes[size_t(i)] = quint8(hi * 16 + lo);
    }
}

void TRouzelI::BuildPacket()
{
    // 6 + 16 * 6 makes the 102 bytes of PacketSize; a 6-byte password brings it to 108.
    fRouzel.resize(PacketSize + fPassword.size());
    char* p = fRouzel.data();
    for (int i = 0; i < 6; ++i)
        *p++ = char(0xFF);
    for (int r = 0; r < 16; ++r)
        for (quint8 b : fMacAddressBytes)
            *p++ = char(b);
    for (char b : fPassword)
        *p++ = b;
}

void TRouzelI::GetPacketText(QString& aText) const
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    // Written in place: a batch of thousands of wakes builds one text each.
    const qsizetype at = aText.size();
    aText.resize(at + 3 * fRouzel.size());
    // Taken after resize, which may move the buffer; text already in aText stays in front.
    QChar* out = aText.data() + at;
    for (char c : fRouzel) {
        // char may be signed, and a negative value would index outside Digits.
        const auto b = quint8(c);
        *out++ = QChar(Digits[b >> 4]);
        *out++ = QChar(Digits[b & 15]);
        *out++ = QChar(u' ');
    }
}
