#pragma once

#include "core/favourites/uRouzelFavourite.h"
#include "platform/system/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The kinds of machine lists Rouzel reads and writes.
enum class TListFormat
{
    Ethers,    // /etc/ethers: MAC, then a host name or IPv4 address
    WakeOnLan, // wakeonlan -f: MAC, optionally the destination address and port
    Csv,       // a header row naming the columns, comma or semicolon
    Json,      // an array of objects, as -export json writes it
    Scan       // rouzel -scan: address TAB MAC TAB name
};

// The format a -format or -export value names (any case), or nothing.
std::optional<TListFormat> ListFormatNamed(QStringView aName);
QString ListFormatName(TListFormat aFormat);

// A list that cannot be read as a whole; the message names the line.
class EListException : public Exception
{
public:
    using Exception::Exception;
};

// Far above any real list of machines; a larger file is no list of ours.
constexpr qint64 MaxListBytes = 16 * 1024 * 1024;

// One machine of a list: the line it starts on and the favourite it would
// be, named as the list names it (before any suffix), every value checked
// as the favourites file checks it. Skip says why a row cannot be a
// favourite at all (a CSV row without a MAC); empty otherwise.
struct TListRow
{
    qsizetype Line = 0;
    TRouzelFavouriteItem Item;
    QString Skip;
};

// The format aText most likely is, from its content.
TListFormat RecogniseListFormat(QStringView aText);

// The rows of a list; aFormat (nothing: recognised) is the format read, and
// set to it. Raises EListException naming the line for binary content, a
// quote left open, malformed JSON, or a value its check refuses (a MAC that
// is not one, a bad port, password or address).
QList<TListRow> ReadList(const QByteArray& aBytes, std::optional<TListFormat>& aFormat);

// The bytes of the file aFileName ("-": standard input), at most
// MaxListBytes. Raises EListException when it cannot be read whole or is
// larger.
QByteArray ReadListBytes(const QString& aFileName);
