// The start-up sequence: settings, language, favourites, the start-up
// sends, then -mac, -fav and -shutdown of the command line.
#include "core/session/WakeSession.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"
#include "core/favourites/FavouritesPrefetch.h"
#include "core/favourites/NamedFavourites.h"

#include <QDir>
#include <QScopeGuard>
#include <utility>

void TWakeSession::ShutDownNamed(const TStartPara& aParams)
{
    const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FFav, aParams.Value());
    for (const TRouzelFavouriteItem* item : named) {
        try {
            ShutDown(*item);
        } catch (const Exception& e) {
            FSendErrors.append(e.Message());
            FView->ShowErrorText(e.Message());
        }
    }
    if (named.isEmpty()) {
        const QString file = QDir::toNativeSeparators(FavouritesFileName());
        FSendErrors.append(gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
        FView->ShowErrorText(FSendErrors.back());
    }
}

void TWakeSession::ApplyLanguage(const QString& aCode)
{
    UseLanguage(aCode);
    FView->LanguageApplied();
}

bool TWakeSession::Startup(const TStartPara& aParams)
{
    TFavouritesPrefetch* const prefetch = std::exchange(FPrefetch, nullptr);
    FConfig = std::make_unique<TConfig>(SettingsFileName());
    ApplyLanguage(FConfig->Language());
    if (std::unique_ptr<TRouzelFavouriteList> read =
            prefetch ? prefetch->Take(FavouritesFileName(), FFavStamp) : nullptr) {
        FFav = std::move(read);
    } else {
        FFav = std::make_unique<TRouzelFavouriteList>();
        try {
            LoadFavourites(*FFav, FavouritesFileName());
        } catch (...) {
            if (FModel)
                FModel->SetList(FFav.get());
            throw;
        }
    }
    if (FModel)
        FModel->SetList(FFav.get());
    FView->FavouritesChanged();
    if (aParams.Shutdown()) {
        // Shutting down wakes nothing, not even the favourites sent on start.
        if (aParams.Favourite())
            ShutDownNamed(aParams);
        else
            FSendErrors.append(gettext(QStringLiteral("-shutdown needs -fav NAME")));
        return true;
    }
    // The sends of the start-up share their sockets; the window's own sends
    // each open one again.
    FBatch = std::make_unique<TUdpBatch>();
    // The relayed wakes, too, go at the end: the relays side by side.
    FRelayBatch = std::make_unique<TRelayBatch>();
    const auto endBatch = qScopeGuard([this] {
        FlushBatch();
        FBatch.reset();
        std::unique_ptr<TRelayBatch> relays = std::move(FRelayBatch);
        relays->Run();
    });
    SendOnStartup();
    WakeFromCommandLine(aParams);
    return aParams.Silent();
}

void TWakeSession::WakeFromCommandLine(const TStartPara& aParams)
{
    if (aParams.Mac()) {
        FView->ShowMacText(aParams.Value());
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
        const QList<const TRouzelFavouriteItem*> named = FavouritesNamed(*FFav, aParams.Value());
        for (const TRouzelFavouriteItem* item : named) {
            FView->ShowMacText(item->MAC());
            WakeUp(item->MAC(), item);
        }
        // Waking nothing is most likely a typo or the wrong file, which a cron
        // job would never show: it counts as a failed send.
        if (named.isEmpty()) {
            FlushBatch();
            const QString file = QDir::toNativeSeparators(FavouritesFileName());
            FSendErrors.append(
                all ? gettext(QStringLiteral("No favourites are stored in %1.")).arg(file)
                    : gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), file));
            FView->ShowErrorText(FSendErrors.back());
        }
    }
}

void TWakeSession::SendOnStartup()
{
    const qsizetype count = FFav->Count();
    for (qsizetype i = 0; i < count; ++i) {
        const TRouzelFavouriteItem& item = (*FFav)[i];
        if (item.SendOnStart()) {
            FView->ShowMacText(item.MAC());
            WakeUp(item.MAC(), &item);
        }
    }
}
