#pragma once

#include "core/lists/ListFormats.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The favourites as a list of aFormat: CSV (a header row and every field),
// ethers ("MAC name" lines, the name a host name or the address) or JSON
// (an array of one object per favourite, every key). A SecureOn password
// goes in only with aPasswords. -scan and wakeonlan lists are read only.
QByteArray ExportList(const QList<const TRouzelFavouriteItem*>& aFavourites, TListFormat aFormat, bool aPasswords);
// Whether ExportList would write a password.
bool ExportHoldsPassword(const QList<const TRouzelFavouriteItem*>& aFavourites, TListFormat aFormat, bool aPasswords);
// The format a file name's suffix stands for (.csv, .json, .ethers, ethers
// itself), or nothing.
std::optional<TListFormat> ExportFormatOfFile(const QString& aFileName);

// Replaces aFileName with aBytes as every save does; readable by its owner
// alone when aPrivate. Raises the write's error.
void WriteListFile(const QString& aFileName, const QByteArray& aBytes, bool aPrivate);
