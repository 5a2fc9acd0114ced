/*
 * Answers questions about the groups of a favourites list and turns the Groups field's text into
 * names and back. Nothing is cached: each call walks the list again. The favourites handed out
 * still belong to the list and must not be used after it deletes them.
 */
#include "core/favourites/FavouriteGroups.h"

#include <QCollator>
#include <QLocale>
#include <QSet>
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
    // Blanks around the names stay; GroupCompletions trims them itself and so does SetGroups.
    return aText.split(u',', Qt::SkipEmptyParts);
}

QString GroupsText(const QStringList& aGroups)
{
    return aGroups.join(QStringLiteral(", "));
}

QStringList GroupCompletions(const QString& aText, const QStringList& aGroups)
{
    // Without a comma this is -1 + 1 = 0, the whole text. For "Lab, of" start is 4 and typed 5, so
    // head is "Lab, " and part "of", and a group Office completes to "Lab, Office".
    const qsizetype start = aText.lastIndexOf(u',') + 1;
    qsizetype typed = start;
    while (typed < aText.size() && aText[typed].isSpace())
        ++typed;
    const QString head = aText.left(typed);
    const QStringView part = QStringView(aText).mid(typed);
    QStringList named;
    for (const QString& group : GroupsOfText(aText.left(start)))
        named.append(group.trimmed());
    QStringList completions;
    for (const QString& group : aGroups)
        if (group.startsWith(part, Qt::CaseInsensitive) && !named.contains(group, Qt::CaseInsensitive))
            completions.append(head + group);
    return completions;
}
