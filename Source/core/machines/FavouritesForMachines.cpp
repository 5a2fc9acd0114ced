/*
 * Turns machines found on the network into new favourite items that the caller owns. Each machine
 * is first checked for a favourite with its MAC, then gets a free name, and only then becomes an
 * item. The names and MACs given out are remembered for one call, so later machines of the same
 * list see them.
 */
#include "core/machines/FavouritesForMachines.h"

#include "core/machines/MachineProbe.h"
#include "platform/text/AsciiText.h"

QString FavouriteOfMac(const TRouzelFavouriteList* aList, const QString& aMac)
{
    if (aList)
        for (qsizetype i = 0; i < aList->Count(); ++i)
            if (NormalizedMac((*aList)[i].MAC()) == NormalizedMac(aMac))
                return (*aList)[i].Name();
    return QString();
}

QString FreeFavouriteName(const QString& aBase, const std::function<bool(const QString&)>& aTaken)
{
    QString name = aBase;
    // The plain base counts as the first, hence the start at 2: with "nas" and "nas (2)" taken,
    // the result is "nas (3)".
    for (int n = 2; aTaken(name); ++n)
        name = QStringLiteral("%1 (%2)").arg(aBase).arg(n);
    return name;
}

std::vector<std::unique_ptr<TRouzelFavouriteItem>>
FavouritesForMachines(const QList<TFoundMachine>& aMachines, const std::function<bool(const QString&)>& aTaken,
                      const std::function<QString(const QString& aMac)>& aFavouriteOf, QStringList* aSkipped)
{
    std::vector<std::unique_ptr<TRouzelFavouriteItem>> favourites;
    QStringList given;
    QHash<QString, QString> givenByMac; // normalized MAC -> name given in this list
    const auto taken = [&](const QString& aName) {
        for (const QString& name : given)
            if (SameTextAscii(name, aName))
                return true;
        return aTaken && aTaken(aName);
    };
    for (const TFoundMachine& machine : aMachines) {
        // One machine, one favourite: a second one of the same MAC would only
        // be a second name for it.
        QString favourite = givenByMac.value(NormalizedMac(machine.Mac));
        // Null means no favourite was found, while an empty name would still count as one.
        if (favourite.isNull() && aFavouriteOf)
            favourite = aFavouriteOf(machine.Mac);
        if (!favourite.isNull()) {
            if (aSkipped)
                aSkipped->append(QStringLiteral("%1 (%2)").arg(machine.Address, favourite));
            continue;
        }
        // "nas.home.lan" gives "nas"; an empty name, or one starting with a dot, leaves nothing
        // and the address steps in.
        QString base = machine.Name.section(u'.', 0, 0);
        if (base.isEmpty())
            base = machine.Address;
        const QString name = FreeFavouriteName(base, taken);
        auto item = std::make_unique<TRouzelFavouriteItem>(name);
        item->SetMAC(machine.Mac);
        item->SetAddress(machine.Address);
        given.append(name);
        givenByMac.insert(NormalizedMac(machine.Mac), name);
        favourites.push_back(std::move(item));
    }
    return favourites;
}
