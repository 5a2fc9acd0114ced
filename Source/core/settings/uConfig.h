#pragma once

#include "platform/files/IniFile.h"
#include "platform/files/FileStamp.h"

#include <QPoint>
#include <QString>
#include <memory>
#include <optional>

// The four user settings, read from settings.ini when created and written
// back only by SaveToFile.
class TConfig
{
public:
    // settings.ini in the folder ConfigDirectory() names.
    TConfig();
    explicit TConfig(const QString& aFileName);
    // The values alone, for editing apart from the store; its file is the same.
    TConfig(const TConfig& aOther);
    TConfig& operator=(const TConfig&) = delete;
    virtual ~TConfig();

    // Which keys Commit writes.
    enum TKey
    {
        KeyLanguage = 1,
        KeyBoundIp = 2,
        KeyHost = 4,
        KeyPort = 8,
        KeyAllInterfaces = 16,
        KeyWaitSeconds = 32,
        KeyTray = 64,
        KeyNotify = 128,
        KeyWindowPosition = 256,
        KeyRepeat = 512,
        KeyRepeatInterval = 1024,
        AllKeys = 2047
    };

    const QString& FileName() const { return FIni->FileName(); }
    void LoadFromFile();
    // Writes all four keys in one atomic replace of the file, or nothing;
    // allInterfaces too when it is on or the file has it already.
    void SaveToFile();
    // Under the file's lock: reads the file as it is now, puts aKeys of
    // aValues into it, and aKeysIfMissing where the file lacks them, and
    // replaces it, then takes all four values from the new file. A refused
    // write changes nothing here.
    void Commit(const TConfig& aValues, int aKeys, int aKeysIfMissing = 0);
    // Reads the file again when it changed since we last read or wrote it.
    bool ReloadIfChanged();
    // The keys whose values differ between this and aOther.
    int DifferingKeys(const TConfig& aOther) const;

    const QString& Language() const { return FLanguage; }
    const QString& BoundIp() const { return FBinding; }
    const QString& Host() const { return FHost; }
    quint16 Port() const { return FPort; }
    // Send once on every interface that can broadcast (when no BoundIp is set).
    bool AllInterfaces() const { return FAllInterfaces; }
    // How long the window waits for a woken favourite to answer.
    int WaitSeconds() const { return FWaitSeconds; }
    // Closing the window hides it in the system tray.
    bool Tray() const { return FTray; }
    // Desktop notifications of wakes and failed scheduled wakes.
    bool Notify() const { return FNotify; }
    // Where the window was last moved to; none before the first move.
    const std::optional<QPoint>& WindowPosition() const { return FWindowPosition; }

    void SetLanguage(const QString& aValue) { FLanguage = aValue; }
    void SetBoundIp(const QString& aValue) { FBinding = aValue; }
    void SetHost(const QString& aValue) { FHost = aValue; }
    // Keeps the low 16 bits, as the field is 16 bits wide.
    void SetPort(qint32 aValue) { FPort = quint16(quint32(aValue) & 0xFFFFu); }
    void SetAllInterfaces(bool aValue) { FAllInterfaces = aValue; }
    // Below one second means the default.
    void SetWaitSeconds(qint32 aValue) { FWaitSeconds = aValue < 1 ? DefaultWaitSeconds : aValue; }
    void SetTray(bool aValue) { FTray = aValue; }
    void SetNotify(bool aValue) { FNotify = aValue; }
    void SetWindowPosition(const std::optional<QPoint>& aValue) { FWindowPosition = aValue; }
    // "x,y" as the file keeps it; none for anything else.
    static std::optional<QPoint> ParsePosition(const QString& aText);

    // Repeated packets: how many a wake sends and the milliseconds between
    // them. A value out of range means the default, as a bad file value does.
    int Repeat() const { return FRepeat; }
    int RepeatInterval() const { return FRepeatInterval; }
    void SetRepeat(qint32 aValue) { FRepeat = aValue < MinRepeat || aValue > MaxRepeat ? DefaultRepeat : aValue; }
    void SetRepeatInterval(qint32 aValue)
    {
        FRepeatInterval = aValue < 0 || aValue > MaxRepeatInterval ? DefaultRepeatInterval : aValue;
    }
    static constexpr int MinRepeat = 1, MaxRepeat = 10, DefaultRepeat = 1;
    static constexpr int MaxRepeatInterval = 2000, DefaultRepeatInterval = 500;

    static inline const QString DefaultLanguage = QStringLiteral("en");
    static inline const QString DefaultHost = QStringLiteral("255.255.255.255");
    static constexpr quint16 DefaultPort = 9;
    static constexpr int DefaultWaitSeconds = 120;

private:
    std::unique_ptr<TIniFile> FIni;
    TFileStamp FStamp;
    QString FLanguage;
    QString FBinding;
    quint16 FPort = DefaultPort;
    QString FHost;
    bool FAllInterfaces = false;
    int FWaitSeconds = DefaultWaitSeconds;
    bool FTray = false;
    bool FNotify = true;
    std::optional<QPoint> FWindowPosition;
    int FRepeat = DefaultRepeat;
    int FRepeatInterval = DefaultRepeatInterval;
};
