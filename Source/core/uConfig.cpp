/*
 * Keeps the settings as fields beside an ini object, with a file stamp that tells whether the file
 * has changed since it was last read. Loading goes through the setters, so values from the file
 * get the same narrowing as values set in code. Saving merges chosen keys into a fresh read of the
 * file, then reloads the fields from the result.
 */
#include "uConfig.h"

#include "../platform/SysUtils.h"

#include <utility>

namespace {
const QString Section = QStringLiteral("settings");
const QString AllInterfacesKey = QStringLiteral("allInterfaces");
const QString WaitSecondsKey = QStringLiteral("waitSeconds");
} // namespace

TConfig::TConfig() : TConfig(ConfigDirectory() + QStringLiteral("settings.ini")) {}

// The stamp is taken before the file is read, so a write that falls between the two shows up as a
// change in the next ReloadIfChanged.
TConfig::TConfig(const QString& aFileName)
    : FIni(std::make_unique<TIniFile>(aFileName, TIniFile::StartEmpty)), FStamp(TFileStamp::Of(aFileName))
{
    *FIni = TIniFile(aFileName);
    LoadFromFile();
}

// Copies the fields, unsaved values included, without reading the file; the copied stamp lets
// ReloadIfChanged on the copy notice changes since the source last read it.
TConfig::TConfig(const TConfig& aOther)
    : FIni(std::make_unique<TIniFile>(aOther.FileName(), TIniFile::StartEmpty)), FStamp(aOther.FStamp),
      FLanguage(aOther.FLanguage), FBinding(aOther.FBinding), FPort(aOther.FPort), FHost(aOther.FHost),
      FAllInterfaces(aOther.FAllInterfaces), FWaitSeconds(aOther.FWaitSeconds)
{
}

TConfig::~TConfig() = default;

void TConfig::LoadFromFile()
{
    SetLanguage(FIni->ReadString(Section, QStringLiteral("language"), DefaultLanguage));
    SetBoundIp(FIni->ReadString(Section, QStringLiteral("boundIp"), QString()));
    SetHost(FIni->ReadString(Section, QStringLiteral("host"), DefaultHost));
    // A port beyond 16 bits wraps: 65545 in the file becomes 9.
    SetPort(FIni->ReadInteger(Section, QStringLiteral("port"), DefaultPort));
    SetAllInterfaces(FIni->ReadInteger(Section, AllInterfacesKey, 0) != 0);
    SetWaitSeconds(FIni->ReadInteger(Section, WaitSecondsKey, DefaultWaitSeconds));
}

void TConfig::SaveToFile()
{
    Commit(*this, AllKeys);
}

// Keys in aKeys are written from aValues; those in aKeysIfMissing only where the file lacks them.
// With KeyPort and KeyHost passed in that order, a file that has a host gets only the port.
void TConfig::Commit(const TConfig& aValues, int aKeys, int aKeysIfMissing)
{
    const QString fileName = FileName();
    // Held from the read to the reload, so another Commit taking this lock cannot write in between
    // and have its keys overwritten.
    const TFileLock lock(fileName);
    // Read again, so that what another window saved and whatever else the
    // file holds stay as they stand.
    TIniFile next(fileName);
    const QString absent = QStringLiteral("\n"); // no value read from a file holds a line break
    const std::pair<int, const char*> names[] = {
        {KeyLanguage, "language"}, {KeyBoundIp, "boundIp"}, {KeyHost, "host"}, {KeyPort, "port"}};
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
    // The default is written only over an existing key, which would otherwise keep its old value.
    if ((aKeys & KeyWaitSeconds) &&
        (aValues.FWaitSeconds != DefaultWaitSeconds || next.ReadString(Section, WaitSecondsKey, absent) != absent))
        next.WriteInteger(Section, WaitSecondsKey, aValues.FWaitSeconds);
    next.UpdateFile();
    // Stamped after the write, so ReloadIfChanged does not take our own save for a change.
    FStamp = TFileStamp::Of(fileName);
    *FIni = std::move(next);
    // Fields outside the written keys now take the file's values, dropping unsaved changes to
    // them.
    LoadFromFile();
}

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

// The result can serve as aKeys for Commit; 0 means that no setting differs.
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
    return keys;
}
