// Which names a favourite may take.
#include "core/session/WakeSession.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"

void TWakeSession::CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    if (IsFavouriteNameTaken(aName, aItem))
        throw ERouzelFavouriteException(gettext(QStringLiteral("A favourite with this name already exists!")));
}

void TWakeSession::CheckNewName(const QString& aName, const QString& aOwnName) const
{
    const qsizetype own = FFav && !aOwnName.isNull() ? FFav->IndexOfExactName(aOwnName) : -1;
    CheckFavouriteName(aName, own >= 0 ? &(*FFav)[own] : nullptr);
}
