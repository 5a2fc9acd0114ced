/*
 * Holds the program's settings in memory and in step with the settings section of an ini file that
 * other windows may write too. Values pass from the file into FIni and, through LoadFromFile, into
 * the fields, with setters that bring numbers into range. Commit goes the other way: under a lock
 * it reads the file afresh, changes the chosen keys, replaces the file and loads the fields from
 * the result. FStamp remembers the state of the file last read or written, so that ReloadIfChanged
 * notices a write made elsewhere.
 */
#include "core/settings/uConfig.h"

#include "platform/files/FileLock.h"

#include "platform/text/IntegerText.h"
#include "platform/system/ProgramPaths.h"

#include <utility>

namespace {
const QString Section = QStringLiteral("settings");
// LoadFromFile and Commit must use the same names: Commit ends by reading back what it wrote, so a
// key written under another name would fall back to its default at once.
const QString AllInterfacesKey = QStringLiteral("allInterfaces");
const QString WaitSecondsKey = QStringLiteral("waitSeconds");
const QString TrayKey = QStringLiteral("tray");
const QString NotifyKey = QStringLiteral("notify");
const QString WindowPositionKey = QStringLiteral("windowPosition");
const QString RepeatKey = QStringLiteral("repeat");
const QString RepeatIntervalKey = QStringLiteral("repeatInterval");
} // namespace

TConfig::TConfig() : TConfig(ConfigDirectory() + QStringLiteral("settings.ini")) {}

// The stamp is taken before the file is read. A write landing in between leaves an older stamp, so
// the next ReloadIfChanged reads again; in the other order that write would go unnoticed.
TConfig::TConfig(const QString& aFileName)
    : FIni(std::make_unique<TIniFile>(aFileName, TIniFile::StartEmpty)), FStamp(TFileStamp::Of(aFileName))
{
    *FIni = TIniFile(aFileName);
    LoadFromFile();
}

// The copy's store stays empty, so LoadFromFile on a copy would set the defaults. Commit works on
// one all the same, since it reads the file itself.
TConfig::TConfig(const TConfig& aOther)
    : FIni(std::make_unique<TIniFile>(aOther.FileName(), TIniFile::StartEmpty)), FStamp(aOther.FStamp),
      FLanguage(aOther.FLanguage), FBinding(aOther.FBinding), FPort(aOther.FPort), FHost(aOther.FHost),
      FAllInterfaces(aOther.FAllInterfaces), FWaitSeconds(aOther.FWaitSeconds), FTray(aOther.FTray),
      FNotify(aOther.FNotify), FWindowPosition(aOther.FWindowPosition), FRepeat(aOther.FRepeat),
      FRepeatInterval(aOther.FRepeatInterval)
{
}

TConfig::~TConfig() = default;

// Reads FIni, not the disk. Numbers go through the setters, so a waitSeconds of 0 becomes 120 and
// a repeat of 11 becomes 1.
void TConfig::LoadFromFile()
{
    SetLanguage(FIni->ReadString(Section, QStringLiteral("language"), DefaultLanguage));
    SetBoundIp(FIni->ReadString(Section, QStringLiteral("boundIp"), QString()));
    SetHost(FIni->ReadString(Section, QStringLiteral("host"), DefaultHost));
    SetPort(FIni->ReadInteger(Section, QStringLiteral("port"), DefaultPort));
    SetAllInterfaces(FIni->ReadInteger(Section, AllInterfacesKey, 0) != 0);
    SetWaitSeconds(FIni->ReadInteger(Section, WaitSecondsKey, DefaultWaitSeconds));
    SetTray(FIni->ReadInteger(Section, TrayKey, 0) != 0);
    SetNotify(FIni->ReadInteger(Section, NotifyKey, 1) != 0);
    SetWindowPosition(ParsePosition(FIni->ReadString(Section, WindowPositionKey, QString())));
    SetRepeat(FIni->ReadInteger(Section, RepeatKey, DefaultRepeat));
    SetRepeatInterval(FIni->ReadInteger(Section, RepeatIntervalKey, DefaultRepeatInterval));
}

// "10,20" gives the point (10, 20). An empty text splits into one part and "1,2,3" into three, so
// both give none.
std::optional<QPoint> TConfig::ParsePosition(const QString& aText)
{
    const QStringList parts = aText.split(u',');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<qint32> x = TryStrToInt(parts[0].trimmed());
    const std::optional<qint32> y = TryStrToInt(parts[1].trimmed());
    // Far beyond any desktop: a value no window system would place.
    constexpr qint32 limit = 1000000;
    if (!x || !y || qAbs(*x) > limit || qAbs(*y) > limit)
        return std::nullopt;
    return QPoint(*x, *y);
}

void TConfig::SaveToFile()
{
    // Passing this object as its own source works because Commit has copied the values into the
    // new file's contents before it loads the fields again.
    Commit(*this, AllKeys);
}

void TConfig::Commit(const TConfig& aValues, int aKeys, int aKeysIfMissing)
{
    const QString fileName = FileName();
    // Held until the return, so that no other holder of the lock can write between the read below
    // and the replacement of the file.
    const TFileLock lock(fileName);
    // Read again, so that what another window saved and whatever else the
    // file holds stay as they stand.
    TIniFile next(fileName);
    const QString absent = QStringLiteral("\n"); // no value read from a file holds a line break
    const std::pair<int, const char*> names[] = {
        {KeyLanguage, "language"}, {KeyBoundIp, "boundIp"}, {KeyHost, "host"}, {KeyPort, "port"}};
    // Only these four keys can be asked for through aKeysIfMissing; other bits in it do nothing.
    // With aKeys 8 (port) and aKeysIfMissing 4 (host), a file without a host gets both, as aKeys
    // becomes 12.
    for (const auto& [key, name] : names)
        if ((aKeysIfMissing & key) && next.ReadString(Section, QString::fromLatin1(name), absent) == absent)
            aKeys |= key;
    if (aKeys & KeyLanguage)
        next.WriteString(Section, QStringLiteral("language"), aValues.FLanguage);
    if (aKeys & KeyBoundIp)
        next.WriteString(Section, QStringLiteral("boundIp"), aValues.FBinding);
    if (aKeys & KeyHost)
        next.WriteString(Section, QStringLiteral("host"), aValues.FHost);
    if (aKeys & KeyPort)
        next.WriteInteger(Section, QStringLiteral("port"), aValues.FPort);
    // A file that never had the key is written as before while it is off.
    if ((aKeys & KeyAllInterfaces) &&
        (aValues.FAllInterfaces || next.ReadString(Section, AllInterfacesKey, absent) != absent))
        next.WriteInteger(Section, AllInterfacesKey, aValues.FAllInterfaces ? 1 : 0);
    if ((aKeys & KeyWaitSeconds) &&
        (aValues.FWaitSeconds != DefaultWaitSeconds || next.ReadString(Section, WaitSecondsKey, absent) != absent))
        next.WriteInteger(Section, WaitSecondsKey, aValues.FWaitSeconds);
    if ((aKeys & KeyTray) && (aValues.FTray || next.ReadString(Section, TrayKey, absent) != absent))
        next.WriteInteger(Section, TrayKey, aValues.FTray ? 1 : 0);
    // The test is turned round because notifications are on by default: only "off" is worth adding
    // to a file without the key.
    if ((aKeys & KeyNotify) && (!aValues.FNotify || next.ReadString(Section, NotifyKey, absent) != absent))
        next.WriteInteger(Section, NotifyKey, aValues.FNotify ? 1 : 0);
    // Without a position nothing is written, so one already in the file stays and comes back
    // through LoadFromFile below.
    if ((aKeys & KeyWindowPosition) && aValues.FWindowPosition)
        next.WriteString(Section, WindowPositionKey,
                         QStringLiteral("%1,%2").arg(aValues.FWindowPosition->x()).arg(aValues.FWindowPosition->y()));
    // Repeated packets: a file that never had the keys keeps its form while they stay at their defaults.
    if ((aKeys & KeyRepeat) &&
        (aValues.FRepeat != DefaultRepeat || next.ReadString(Section, RepeatKey, absent) != absent))
        next.WriteInteger(Section, RepeatKey, aValues.FRepeat);
    if ((aKeys & KeyRepeatInterval) && (aValues.FRepeatInterval != DefaultRepeatInterval ||
                                        next.ReadString(Section, RepeatIntervalKey, absent) != absent))
        next.WriteInteger(Section, RepeatIntervalKey, aValues.FRepeatInterval);
    // The members change only after this returns; an exception here leaves the stamp, the store
    // and the fields as they were.
    next.UpdateFile();
    // Taken while the lock is held, so that ReloadIfChanged does not mistake our own write for
    // somebody else's.
    FStamp = TFileStamp::Of(fileName);
    *FIni = std::move(next);
    // This loads every key, not just those in aKeys: a value changed here but left out of aKeys
    // gives way to the file's.
    LoadFromFile();
}

// True means that the file was read again, not that a value differs. As in the constructor, the
// stamp is from before the read.
bool TConfig::ReloadIfChanged()
{
    const TFileStamp stamp = TFileStamp::Of(FileName());
    if (stamp == FStamp)
        return false;
    FStamp = stamp;
    *FIni = TIniFile(FileName());
    LoadFromFile();
    return true;
}

// The result has the form of Commit's aKeys: if only port and repeat differ, it is 8 + 512 = 520.
int TConfig::DifferingKeys(const TConfig& aOther) const
{
    int keys = 0;
    if (FLanguage != aOther.FLanguage)
        keys |= KeyLanguage;
    if (FBinding != aOther.FBinding)
        keys |= KeyBoundIp;
    if (FHost != aOther.FHost)
        keys |= KeyHost;
    if (FPort != aOther.FPort)
        keys |= KeyPort;
    if (FAllInterfaces != aOther.FAllInterfaces)
        keys |= KeyAllInterfaces;
    if (FWaitSeconds != aOther.FWaitSeconds)
        keys |= KeyWaitSeconds;
    if (FTray != aOther.FTray)
        keys |= KeyTray;
    if (FNotify != aOther.FNotify)
        keys |= KeyNotify;
    if (FWindowPosition != aOther.FWindowPosition)
        keys |= KeyWindowPosition;
    if (FRepeat != aOther.FRepeat)
        keys |= KeyRepeat;
    if (FRepeatInterval != aOther.FRepeatInterval)
        keys |= KeyRepeatInterval;
    return keys;
}
