// The start-up sequence: settings, language, favourites, the start-up
// sends, then -mac, -fav and -shutdown of the command line.
#include "core/session/WakeSession.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"
#include "core/favourites/FavouritesPrefetch.h"
#include "core/favourites/NamedFavourites.h"
#include "core/session/RepeatedSend.h"

#include <QDir>
#include <QScopeGuard>
#include <utility>

void TWakeSession::ShutDownNamed(const TStartPara& aParams)
{
    const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FStore.List(), aParams.Value());
    for (const TRouzelFavouriteItem* item : named) {
        try {
            ShutDown(*item);
        } catch (const Exception& e) {
            FWaker.ReportError(e.Message());
        }
    }
    if (named.isEmpty()) {
        const QString file = QDir::toNativeSeparators(FavouritesFileName());
        FWaker.ReportError(gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
    }
}

void TWakeSession::ApplyLanguage(const QString& aCode)
{
    UseLanguage(aCode);
    View().LanguageApplied();
}

bool TWakeSession::Startup(const TStartPara& aParams)
{
    TFavouritesPrefetch* const prefetch = std::exchange(FPrefetch, nullptr);
    FConfig = std::make_unique<TConfig>(SettingsFileName());
    FWaker.SetConfig(FConfig.get());
    ApplyLanguage(FConfig->Language());
    FStore.Load(prefetch);
    if (aParams.Shutdown()) {
        // Shutting down wakes nothing, not even the favourites sent on start.
        if (aParams.Favourite())
            ShutDownNamed(aParams);
        else
            FWaker.RecordError(gettext(QStringLiteral("-shutdown needs -fav NAME")));
        return true;
    }
    // The sends of the start-up share their sockets; the window's own sends
    // each open one again.
    FWaker.BeginBatch();
    const TCommandLineRepeat repeat(FConfig.get(), aParams);
    const auto endBatch = qScopeGuard([this] {
        FWaker.EndBatch();
        // Without a window the program ends after this: the later packets leave first.
        FWaker.DrainRepeats();
    });
    SendOnStartup();
    WakeFromCommandLine(aParams);
    return aParams.Silent();
}

void TWakeSession::WakeFromCommandLine(const TStartPara& aParams)
{
    const TCommandLineRepeat repeat(FConfig.get(), aParams);
    if (aParams.Mac()) {
        View().ShowMacText(aParams.Value());
        if (aParams.Host().isNull() && aParams.Port().isNull() && aParams.Password().isNull()) {
            WakeUp(aParams.Value());
        } else {
            // The command line's destination and password, as a favourite's own would be.
            TRouzelFavouriteItem values;
            values.SetHost(aParams.Host().trimmed());
            if (!aParams.Port().isNull()) {
                if (aParams.Port().trimmed().isEmpty())
                    throw ERouzelFavouriteException(gettext(QStringLiteral("-port needs a number from 0 to 65535")));
                values.SetPort(TRouzelFavouriteItem::CheckPort(aParams.Port()));
            }
            values.SetPassword(aParams.Password());
            if (!aParams.Host().isNull() && values.Host().isEmpty())
                throw ERouzelFavouriteException(gettext(QStringLiteral("-host needs an address or a host name")));
            WakeUp(aParams.Value(), &values);
        }
    }
    if (aParams.Favourite()) {
        const bool all = aParams.Value() == QStringLiteral("*");
        const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FStore.List(), aParams.Value());
        for (const TRouzelFavouriteItem* item : named) {
            View().ShowMacText(item->MAC());
            WakeUp(item->MAC(), item);
        }
        // Waking nothing is most likely a typo or the wrong file, which a cron
        // job would never show: it counts as a failed send.
        if (named.isEmpty()) {
            const QString file = QDir::toNativeSeparators(FavouritesFileName());
            FWaker.ReportError(
                all ? gettext(QStringLiteral("No favourites are stored in %1.")).arg(file)
                    : gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
        }
    }
    if (aParams.Group())
        WakeGroup(aParams.GroupName());
}

void TWakeSession::SendOnStartup()
{
    const TRouzelFavouriteList& list = *FStore.List();
    const qsizetype count = list.Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = list[i];
        if (item.SendOnStart()) {
            View().ShowMacText(item.MAC());
            WakeUp(item.MAC(), &item);
        }
    }
}
