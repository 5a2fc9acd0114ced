#pragma once

#include "platform/system/Exception.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

class EMyRouzelException : public Exception
{
public:
    using Exception::Exception;
};

// A built wake packet. Shared ownership stands for the reference count:
// the object lives as long as its last holder.
class IRouzel
{
public:
    virtual ~IRouzel() = default;
    virtual const QByteArray& GetPacket() const = 0;
    virtual void GetPacketText(QString& aText) const = 0;
};

class TRouzelI final : public IRouzel
{
public:
    static constexpr int PacketSize = 102;
    static constexpr int PacketTextLength = 3 * PacketSize;

    // Raises EMyRouzelException for malformed text; no object remains then.
    // A SecureOn password (4 or 6 bytes) follows the 102 bytes.
    static std::shared_ptr<IRouzel> Create(const QString& aMacAddress, const QByteArray& aPassword = QByteArray());

    explicit TRouzelI(const QString& aMacAddress, const QByteArray& aPassword = QByteArray());

    // The bytes of a SecureOn password: 4 or 6 hex pairs separated by ':' or
    // '-', or 4 bytes as a dotted IPv4 address; empty text gives none.
    // Raises EMyRouzelException for any other text.
    static QByteArray ParsePassword(const QString& aText);

    const QByteArray& GetPacket() const override { return fRouzel; }
    void GetPacketText(QString& aText) const override;

private:
    void ParseMacAddress();
    void BuildPacket();

    QChar fDelimeter;
    QString fMacAddressString;
    std::array<quint8, 6> fMacAddressBytes{};
    QByteArray fPassword;
    QByteArray fRouzel;
};
