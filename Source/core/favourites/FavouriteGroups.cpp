#include "core/favourites/FavouriteGroups.h"

#include <algorithm>

QStringList FavouriteGroups(const TRouzelFavouriteList& aList)
{
    QStringList groups;
    QSet<QString> seen;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        for (const QString& group : aList[i].Groups())
            if (!seen.contains(group.toCaseFolded())) {
                seen.insert(group.toCaseFolded());
                groups.append(group);
            }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return groups;
}

QList<const TRouzelFavouriteItem*> FavouritesInGroup(const TRouzelFavouriteList& aList, const QString& aGroup)
{
    QList<const TRouzelFavouriteItem*> found;
    if (aGroup.trimmed().isEmpty())
        return found;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        if (aList[i].IsInGroup(aGroup))
            found.append(&aList[i]);
    return found;
}

QStringList GroupsOfText(const QString& aText)
{
    return aText.split(u',', Qt::SkipEmptyParts);
}

QString GroupsText(const QStringList& aGroups)
{
    return aGroups.join(QStringLiteral(", "));
}
