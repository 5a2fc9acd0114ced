#include "uConfig.h"

#include "../platform/SysUtils.h"

namespace {
const QString Section = QStringLiteral("settings");
const QString AllInterfacesKey = QStringLiteral("allInterfaces");
} // namespace

TConfig::TConfig() : TConfig(ConfigDirectory() + QStringLiteral("settings.ini")) {}

TConfig::TConfig(const QString& aFileName) : FIni(std::make_unique<TIniFile>(aFileName))
{
    LoadFromFile();
}

TConfig::~TConfig() = default;

void TConfig::LoadFromFile()
{
    SetLanguage(FIni->ReadString(Section, QStringLiteral("language"), DefaultLanguage));
    SetBoundIp(FIni->ReadString(Section, QStringLiteral("boundIp"), QString()));
    SetHost(FIni->ReadString(Section, QStringLiteral("host"), DefaultHost));
    SetPort(FIni->ReadInteger(Section, QStringLiteral("port"), DefaultPort));
    SetAllInterfaces(FIni->ReadInteger(Section, AllInterfacesKey, 0) != 0);
}

void TConfig::SaveToFile()
{
    // Re-read so that whatever else the file holds now is kept as it stands.
    TIniFile next(FIni->FileName());
    next.WriteString(Section, QStringLiteral("language"), FLanguage);
    next.WriteString(Section, QStringLiteral("boundIp"), FBinding);
    next.WriteString(Section, QStringLiteral("host"), FHost);
    next.WriteInteger(Section, QStringLiteral("port"), FPort);
    // A file that never had the key is written as before while it is off.
    const QString absent = QStringLiteral("\n"); // no value read from a file holds a line break
    if (FAllInterfaces || next.ReadString(Section, AllInterfacesKey, absent) != absent)
        next.WriteInteger(Section, AllInterfacesKey, FAllInterfaces ? 1 : 0);
    next.UpdateFile();
    *FIni = std::move(next);
}
