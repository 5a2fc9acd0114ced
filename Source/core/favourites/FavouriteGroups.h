#pragma once

#include "core/favourites/uRouzelFavourite.h"

#include <QList>
#include <QString>
#include <QStringList>

// Every group some favourite of aList belongs to, each once (compared
// without case; the first spelling in the list's order stands for it),
// sorted as the user's locale sorts, without case.
QStringList FavouriteGroups(const TRouzelFavouriteList& aList);

// The favourites of group aGroup (compared without case, blanks around it
// ignored), in the list's order; none for an empty name.
QList<const TRouzelFavouriteItem*> FavouritesInGroup(const TRouzelFavouriteList& aList, const QString& aGroup);

// aText as a favourite's Groups field shows and reads it: names parted by commas.
QStringList GroupsOfText(const QString& aText);
QString GroupsText(const QStringList& aGroups);

// What the Groups field may become as the user types aText: the text up to
// the part being typed, then each group of aGroups that starts with that
// part (without case) and is not named before it.
QStringList GroupCompletions(const QString& aText, const QStringList& aGroups);
