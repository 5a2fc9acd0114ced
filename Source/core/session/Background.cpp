/*
 * Turns machine states, counts and screen geometry into what the tray and the window show: tooltip
 * and entry texts, the split of a long menu, the tray an icon lands on and the window's position.
 * The functions keep no state between calls, so each answer rests on the arguments and, for texts,
 * the translation. Only TrayMenuPart calls itself, to nest submenus.
 */
#include "core/session/Background.h"

#include "platform/text/Catalog.h"

QString StatesSummary(const TMachineStates& aStates)
{
    int up = 0, down = 0, waking = 0, shuttingDown = 0, other = 0, unknown = 0;
    for (const TWaitTarget& target : aStates.Targets()) {
        const TStateRecord* record = aStates.State(target.Name);
        // A target without a record counts as not known, so each target lands in exactly one
        // count.
        switch (record ? record->State : TFavouriteState::Unknown) {
        case TFavouriteState::Up:
            ++up;
            break;
        case TFavouriteState::Down:
            ++down;
            break;
        case TFavouriteState::Waking:
            ++waking;
            break;
        case TFavouriteState::ShuttingDown:
            ++shuttingDown;
            break;
        case TFavouriteState::OtherMachine:
            ++other;
            break;
        case TFavouriteState::Unknown:
            ++unknown;
            break;
        }
    }
    QStringList parts;
    const auto add = [&parts](int aCount, const char* aText) {
        if (aCount > 0)
            parts.append(gettext(QString::fromUtf8(aText)).arg(aCount));
    };
    add(up, "%1 up");
    add(down, "%1 down");
    add(waking, "%1 waking");
    add(shuttingDown, "%1 shutting down");
    add(other, "%1 with another machine at the address");
    add(unknown, "%1 not known");
    const QString name = QStringLiteral("Rouzel");
    return parts.isEmpty() ? name : name + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString TrayEntryText(const QString& aName, std::optional<TFavouriteState> aState)
{
    QString name = aName;
    // Doubled before the name goes into the translated text, so an '&' in the translation itself
    // stays single.
    name.replace(u'&', QStringLiteral("&&"));
    if (!aState)
        return name;
    const char* text = "%1 (not known)";
    switch (*aState) {
    case TFavouriteState::Up:
        text = "%1 (up)";
        break;
    case TFavouriteState::Down:
        text = "%1 (down)";
        break;
    case TFavouriteState::Waking:
        text = "%1 (waking)";
        break;
    case TFavouriteState::ShuttingDown:
        text = "%1 (shutting down)";
        break;
    case TFavouriteState::OtherMachine:
        text = "%1 (another machine at the address)";
        break;
    case TFavouriteState::Unknown:
        break;
    }
    return gettext(QString::fromUtf8(text)).arg(name);
}

qsizetype TrayMenuDirect(qsizetype aCount, qsizetype aRows)
{
    // When not all fit, one row is kept for "More": 17 favourites with 16 rows give 15 direct
    // entries.
    return aCount <= aRows ? aCount : aRows - 1;
}

TTrayMenuPart TrayMenuPart(qsizetype aFirst, qsizetype aCount, qsizetype aRows)
{
    TTrayMenuPart part{aFirst, aCount, {}};
    if (aCount <= aRows)
        return part;
    // The fewest submenus: each holds up to aRows, aRows squared, ... favourites.
    qsizetype most = aRows;
    // aRows must be at least 2, or most never grows and the loop does not end. For 300 favourites
    // and 16 rows, 16 each would need 19 submenus, so most becomes 256 and 2 submenus do.
    while ((aCount + most - 1) / most > aRows)
        most *= aRows;
    const qsizetype parts = (aCount + most - 1) / most;
    qsizetype first = aFirst;
    for (qsizetype i = 0; i < parts; ++i) {
        // The remainder goes one each to the first parts: 35 in 3 parts gives 12, 12 and 11.
        const qsizetype count = aCount / parts + (i < aCount % parts ? 1 : 0);
        part.Parts.append(TrayMenuPart(first, count, aRows));
        first += count;
    }
    return part;
}

TTrayKind PickedTray(const TDesktopTrays& aTrays)
{
    // XEmbed is also the answer with no tray at all, so ask TrayIconSeen with Unpicked first.
    return aTrays.StatusNotifier ? TTrayKind::StatusNotifier : TTrayKind::XEmbed;
}

bool TrayIconSeen(TTrayKind aKind, const TDesktopTrays& aTrays)
{
    switch (aKind) {
    case TTrayKind::StatusNotifier:
        return aTrays.StatusNotifier;
    case TTrayKind::XEmbed:
        return aTrays.XEmbed;
    case TTrayKind::Unpicked:
        break;
    }
    return aTrays.StatusNotifier || aTrays.XEmbed;
}

QPoint WindowPlace(const std::optional<QPoint>& aStored, const QSize& aFrameSize, const QList<QRect>& aScreens,
                   const QRect& aPrimary)
{
    if (aStored) {
        const QRect title(*aStored, QSize(aFrameSize.width(), 32));
        for (const QRect& screen : aScreens) {
            // Each screen is judged alone: 40 pixels on each of two screens do not add up to 64.
            const QRect seen = title.intersected(screen);
            if (seen.width() >= 64 && seen.height() > 0)
                return *aStored;
        }
    }
    return aPrimary.center() - QPoint(aFrameSize.width() / 2, aFrameSize.height() / 2);
}
