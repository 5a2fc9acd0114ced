#include "core/session/Background.h"

#include "platform/text/Catalog.h"

QString StatesSummary(const TMachineStates& aStates)
{
    int up = 0, down = 0, waking = 0, shuttingDown = 0, other = 0, unknown = 0;
    for (const TWaitTarget& target : aStates.Targets()) {
        const TStateRecord* record = aStates.State(target.Name);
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

QPoint WindowPlace(const std::optional<QPoint>& aStored, const QSize& aFrameSize, const QList<QRect>& aScreens,
                   const QRect& aPrimary)
{
    if (aStored) {
        const QRect title(*aStored, QSize(aFrameSize.width(), 32));
        for (const QRect& screen : aScreens) {
            const QRect seen = title.intersected(screen);
            if (seen.width() >= 64 && seen.height() > 0)
                return *aStored;
        }
    }
    return aPrimary.center() - QPoint(aFrameSize.width() / 2, aFrameSize.height() / 2);
}
