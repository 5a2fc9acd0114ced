// The settings a window changes, each a transaction on settings.ini.
#include "core/session/WakeSession.h"

void TWakeSession::ChooseLanguage(const QString& aCode)
{
    ApplyLanguage(aCode);
    if (!FConfig)
        return;
    TConfig values(*FConfig);
    values.SetLanguage(aCode);
    FConfig->Commit(values, TConfig::KeyLanguage);
}

void TWakeSession::SaveSettings(const TConfig& aShown, const TConfig& aValues)
{
    if (!FConfig)
        return;
    const int dialogKeys = TConfig::KeyBoundIp | TConfig::KeyHost | TConfig::KeyPort | TConfig::KeyAllInterfaces;
    // Written only once changed, like allInterfaces.
    const int optionalKeys = TConfig::KeyTray | TConfig::KeyNotify | TConfig::KeyRepeat | TConfig::KeyRepeatInterval;
    // A key the file lacks holds no other window's value yet.
    FConfig->Commit(aValues, aShown.DifferingKeys(aValues) & (dialogKeys | optionalKeys), dialogKeys);
}

void TWakeSession::SaveSettings(const TConfig& aValues)
{
    if (FConfig)
        SaveSettings(*FConfig, aValues);
}

void TWakeSession::SaveWindowPosition(const QPoint& aPosition)
{
    if (!FConfig)
        return;
    TConfig values(*FConfig);
    values.SetWindowPosition(aPosition);
    FConfig->Commit(values, TConfig::KeyWindowPosition);
}
