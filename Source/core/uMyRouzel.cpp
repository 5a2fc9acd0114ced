/*
 * Turns a MAC address text into the bytes of a wake packet and can print them as hex text. The
 * constructor does the main work: it parses the text first and then builds the packet from the
 * parsed bytes. An object that exists therefore holds a finished packet, and a bad text ends in an
 * exception instead.
 */
#include "uMyRouzel.h"

#include "../platform/SysUtils.h"


std::shared_ptr<IRouzel> TRouzelI::Create(const QString& aMacAddress)
{
    return std::make_shared<TRouzelI>(aMacAddress);
}

TRouzelI::TRouzelI(const QString& aMacAddress) : fDelimeter(u':'), fMacAddressString(aMacAddress)
{
    ParseMacAddress();
    BuildPacket();
}

void TRouzelI::ParseMacAddress()
{
    if (fMacAddressString.size() != 17)
        throw EMyRouzelException(QStringLiteral("MAC address string must be 17 characters long"));
    QString cleaned = fMacAddressString;
    cleaned.remove(fDelimeter);
    if (cleaned.size() != 12)
        throw EMyRouzelException(QStringLiteral("MAC address string must be 12 characters long after cleaning"));
    for (int i = 0; i < 6; ++i) {
        const int hi = HexDigitValue(cleaned[2 * i]);
        const int lo = HexDigitValue(cleaned[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw EMyRouzelException(
                QStringLiteral("MAC address is empty or contains illegal characters after cleaning"));
        // For "1F", hi is 1 and lo is 15, which gives 1 * 16 + 15 = 31.
        fMacAddressBytes[size_t(i)] = quint8(hi * 16 + lo);
    }
}

void TRouzelI::BuildPacket()
{
    // The loops below write 6 + 16 * 6 = 102 bytes through a bare pointer, so PacketSize must not
    // be smaller.
    fRouzel.resize(PacketSize);
    char* p = fRouzel.data();
    for (int i = 0; i < 6; ++i)
        *p++ = char(0xFF);
    for (int r = 0; r < 16; ++r)
        for (quint8 b : fMacAddressBytes)
            *p++ = char(b);
}

void TRouzelI::GetPacketText(QString& aText) const
{
    static constexpr char16_t Digits[] = u"0123456789ABCDEF";
    // Text is appended, not replaced. A byte takes three characters: 0x1F becomes "1F" and a
    // space.
    aText.reserve(aText.size() + PacketTextLength);
    for (char c : fRouzel) {
        const auto b = quint8(c);
        aText += QChar(Digits[b >> 4]);
        aText += QChar(Digits[b & 15]);
        aText += u' ';
    }
}
