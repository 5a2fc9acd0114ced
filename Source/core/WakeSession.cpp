#include "WakeSession.h"

#include "../platform/Catalog.h"
#include "uMyRouzel.h"

TWakeSession::TWakeSession(IWakeView& aView, QString aProgramDirectory)
    : FView(&aView), FProgramDirectory(std::move(aProgramDirectory))
{
    if (!FProgramDirectory.isEmpty() && !FProgramDirectory.endsWith(u'/'))
        FProgramDirectory += u'/';
}

TWakeSession::~TWakeSession() = default;

bool TWakeSession::WakeUp(const QString& aMacAddress)
{
    const std::shared_ptr<IRouzel> rouzel = TRouzelI::Create(aMacAddress);
    QString text;
    rouzel->GetPacketText(text);
    FView->ShowOutputText(text);

    // The settings may not exist yet when a caller sends before start-up.
    const QString boundIp = FConfig ? FConfig->BoundIp() : QString();
    const QString host = FConfig ? FConfig->Host() : TConfig::DefaultHost;
    const quint16 port = FConfig ? FConfig->Port() : TConfig::DefaultPort;
    try {
        FClient.SetActive(false);
        FClient.SetBoundIP(boundIp);
        FClient.SetBroadcastEnabled(true);
        FClient.SetActive(true);
        FClient.Broadcast(rouzel->GetPacket(), port, host);
        FView->ShowStatusText(ReplaceFirst(gettext(QStringLiteral("Packet sent to %s")), QStringLiteral("%s"), aMacAddress));
        return true;
    } catch (const Exception& e) {
        FSendErrors.append(e.Message());
        FView->ShowStatusText(e.Message());
    } catch (const std::exception& e) {
        FSendErrors.append(QString::fromLocal8Bit(e.what()));
        FView->ShowStatusText(FSendErrors.back());
    }
    return false;
}

void TWakeSession::ApplyLanguage(const QString& aCode)
{
    UseLanguage(aCode);
    FView->LanguageApplied();
}

bool TWakeSession::Startup(const TStartPara& aParams)
{
    FConfig = std::make_unique<TConfig>(SettingsFileName());
    ApplyLanguage(FConfig->Language());
    FFav = std::make_unique<TRouzelFavouriteList>();
    FFav->LoadFromFile(FavouritesFileName());
    FView->FavouritesChanged();
    SendOnStartup();

    if (aParams.Mac()) {
        FView->ShowMacText(aParams.Value());
        WakeUp(aParams.Value());
    }
    if (aParams.Favourite()) {
        const qsizetype count = FFav->Count();
        const bool all = aParams.Value() == QStringLiteral("*");
        for (qsizetype i = 0; i < count; ++i) {
            const TRouzelFavouriteItem& item = (*FFav)[i];
            if (all || SameTextAscii(aParams.Value(), item.Name())) {
                FView->ShowMacText(item.MAC());
                WakeUp(item.MAC());
            }
        }
    }
    return aParams.Silent();
}

void TWakeSession::SendOnStartup()
{
    const qsizetype count = FFav->Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = (*FFav)[i];
        if (item.SendOnStart()) {
            FView->ShowMacText(item.MAC());
            WakeUp(item.MAC());
        }
    }
}
