#pragma once

#include "core/machines/MachineStates.h"
#include "platform/system/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>

class TRouzelFavouriteItem;
class TRouzelFavouriteList;

// What other programs see of Rouzel (the session bus, desktop search, the
// list for scripts): words and matches that stay the same in every language,
// and the checks their input gets.

// A favourite's state as one word: unknown, down, up, waking, other-machine
// or shutting-down.
QString StateWord(TFavouriteState aState);
// aFavourite's state in aStates: empty without an address, "unknown" before
// its first probe.
QString StateWordOf(const TRouzelFavouriteItem& aFavourite, const TMachineStates& aStates);

// The longest name, MAC or group another program may hand in; a favourite's
// name is cut far below this when the file keeps it.
constexpr qsizetype MaxRequestChars = 4096;
// Raises EInvalidRequest for a text over MaxRequestChars or one holding a
// control character: no favourite can be named so.
void CheckRequestText(const QString& aText);

// A request another program made that nothing could answer.
class EInvalidRequest : public Exception
{
public:
    using Exception::Exception;
};

// A favourite a search found, and how well it matched.
struct TFavouriteMatch
{
    QString Name;
    // 1 the whole name, 0.8 the name's start, 0.5 inside it.
    double Relevance = 0;
    bool operator==(const TFavouriteMatch&) const = default;
};
// The most matches a search gives.
constexpr qsizetype MaxSearchMatches = 20;
// The favourites whose name holds every one of aTerms (case folded), best
// first and then in the list's order. A first term "wake" only says what is
// wanted: alone, it finds every favourite. No terms, too long a term or
// only blanks find nothing.
QList<TFavouriteMatch> SearchFavourites(const TRouzelFavouriteList& aList, QStringList aTerms,
                                        qsizetype aLimit = MaxSearchMatches);
// The same for a query typed as one line.
QList<TFavouriteMatch> SearchFavourites(const TRouzelFavouriteList& aList, const QString& aQuery,
                                        qsizetype aLimit = MaxSearchMatches);
// A search result's title: "Wake NAME".
QString SearchResultTitle(const QString& aName);

// A favourite as the list for scripts gives it; State is empty unless asked for.
struct TListedFavourite
{
    QString Name;
    QString Mac;
    QString Address;
    QString State;
    bool operator==(const TListedFavourite&) const = default;
};
class IMachineProbe;
// The favourites of aList in its order. With aProbe, every favourite with an
// address is probed once, side by side, as a wait of no seconds does, and
// gets its state word; the others keep an empty one.
QList<TListedFavourite> ListedFavourites(const TRouzelFavouriteList& aList, IMachineProbe* aProbe = nullptr);
// One line a favourite: name, MAC, address and state parted by tabs (a tab
// or line break inside a value becomes a space, so each line stays four fields).
QString ListedText(const QList<TListedFavourite>& aFavourites);
// The same as a JSON array of objects with the keys name, mac, address and state.
QString ListedJson(const QList<TListedFavourite>& aFavourites);
