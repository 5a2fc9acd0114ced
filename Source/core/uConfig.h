#pragma once

#include "../platform/IniFile.h"

#include <QString>
#include <memory>

// The four user settings, read from settings.ini when created and written
// back only by SaveToFile.
class TConfig
{
public:
    // settings.ini in the folder ConfigDirectory() names.
    TConfig();
    explicit TConfig(const QString& aFileName);
    virtual ~TConfig();

    void LoadFromFile();
    // Writes all four keys in one atomic replace of the file, or nothing;
    // allInterfaces too when it is on or the file has it already.
    void SaveToFile();

    const QString& Language() const { return FLanguage; }
    const QString& BoundIp() const { return FBinding; }
    const QString& Host() const { return FHost; }
    quint16 Port() const { return FPort; }
    // Send once on every interface that can broadcast (when no BoundIp is set).
    bool AllInterfaces() const { return FAllInterfaces; }

    void SetLanguage(const QString& aValue) { FLanguage = aValue; }
    void SetBoundIp(const QString& aValue) { FBinding = aValue; }
    void SetHost(const QString& aValue) { FHost = aValue; }
    // Keeps the low 16 bits, as the field is 16 bits wide.
    void SetPort(qint32 aValue) { FPort = quint16(quint32(aValue) & 0xFFFFu); }
    void SetAllInterfaces(bool aValue) { FAllInterfaces = aValue; }

    static inline const QString DefaultLanguage = QStringLiteral("en");
    static inline const QString DefaultHost = QStringLiteral("255.255.255.255");
    static constexpr quint16 DefaultPort = 9;

private:
    std::unique_ptr<TIniFile> FIni;
    QString FLanguage;
    QString FBinding;
    quint16 FPort = DefaultPort;
    QString FHost;
    bool FAllInterfaces = false;
};
