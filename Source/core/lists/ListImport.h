#pragma once

#include "core/lists/ListFormats.h"

#include <QString>
#include <QStringList>
#include <vector>

// What an import does with one row of a list: add it under Name, or skip
// it for the reason in Skip. Only a ticked row is added.
struct TImportEntry
{
    TListRow Row;
    QString Name;
    QString Skip;
    bool Ticked = true;
};

// An import merges, never replaces: a row whose MAC is already a
// favourite's, or an earlier ticked row's, is skipped and says whose; a
// name that is taken (as the file folds names) gets " (2)", " (3)", ...;
// nothing already there changes.
class TImportPlan
{
public:
    TImportPlan() = default;
    explicit TImportPlan(const QList<TListRow>& aRows);

    // Decides every row against the favourites of aList (null: none) and
    // the ticked rows before it. Decided again after the ticks change, and
    // by the import itself against the file as it then stands.
    void Decide(const TRouzelFavouriteList* aList);

    const std::vector<TImportEntry>& Entries() const { return FEntries; }
    void SetTicked(qsizetype aIndex, bool aTicked) { FEntries[size_t(aIndex)].Ticked = aTicked; }
    // The favourites the ticked rows that are not skipped become.
    std::vector<TRouzelFavouriteItem> Favourites() const;
    qsizetype SkippedCount() const;

    // "line N: NAME (MAC) skipped: REASON", in the active language.
    static QString SkippedLine(const TImportEntry& aEntry);

private:
    std::vector<TImportEntry> FEntries;
};

// The plan for the list in aFileName ("-": standard input), read as
// aFormat (nothing: recognised), not yet decided. Raises EListException
// naming the file (and the line) when it cannot be read whole or is malformed.
TImportPlan ReadImportPlan(const QString& aFileName, std::optional<TListFormat> aFormat = std::nullopt);
// "Favourites added: N; rows skipped: M.", in the active language.
QString ImportSummary(const TImportPlan& aPlan);
