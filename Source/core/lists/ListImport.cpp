/*
 * Merges the rows of a list into the favourites by deciding for each whether it is added, and
 * under which name, or skipped. ReadImportPlan reads the file into a TImportPlan, Decide sets
 * names and reasons, and only then do Favourites, SkippedCount and ImportSummary give the outcome.
 * Decide starts afresh on each call, so it can follow every change of the ticks.
 */
#include "core/lists/ListImport.h"

#include "core/machines/FavouritesForMachines.h"
#include "core/machines/MachineProbe.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"

#include <QDir>
#include <QHash>
#include <QSet>

TImportPlan::TImportPlan(const QList<TListRow>& aRows)
{
    FEntries.reserve(size_t(aRows.size()));
    for (const TListRow& row : aRows)
        FEntries.push_back(TImportEntry{row, QString(), QString(), row.Skip.isEmpty()});
}

void TImportPlan::Decide(const TRouzelFavouriteList* aList)
{
    // Names folded as the file matches its sections.
    QSet<QString> names;
    QHash<QString, QString> favouriteOfMac;
    if (aList) {
        for (qsizetype i = 0; i < aList->Count(); ++i) {
            const TRouzelFavouriteItem& favourite = (*aList)[i];
            names.insert(AsciiUpper(favourite.Name()));
            // insert replaces, so when favourites share a MAC the last of them is named as the
            // reason.
            favouriteOfMac.insert(NormalizedMac(favourite.MAC()), favourite.Name());
        }
    }
    const auto taken = [&](const QString& aName) {
        return names.contains(AsciiUpper(aName)) || (aList && aList->IsUnreadSectionName(aName));
    };
    QHash<QString, qsizetype> lineOfMac; // the ticked rows' MACs so far
    for (TImportEntry& entry : FEntries) {
        entry.Name.clear();
        // Back to the row's own reason, so that nothing from an earlier call remains.
        entry.Skip = entry.Row.Skip;
        if (!entry.Skip.isEmpty())
            continue;
        // ListMac keeps letters and separators as written, so the normalised form is compared.
        const QString mac = NormalizedMac(entry.Row.Item.MAC());
        if (const auto favourite = favouriteOfMac.constFind(mac); favourite != favouriteOfMac.cend()) {
            entry.Skip = gettext(QStringLiteral("the favourite \"%1\" has this MAC address")).arg(*favourite);
            continue;
        }
        if (const auto line = lineOfMac.constFind(mac); line != lineOfMac.cend()) {
            entry.Skip = gettext(QStringLiteral("line %1 has this MAC address")).arg(*line);
            continue;
        }
        entry.Name = FreeFavouriteName(entry.Row.Item.Name(), taken);
        // An unticked row is shown a name but reserves neither it nor its MAC. Of two rows with
        // one MAC, unticking the first lets the second in.
        if (!entry.Ticked)
            continue;
        names.insert(AsciiUpper(entry.Name));
        lineOfMac.insert(mac, entry.Row.Line);
    }
}

std::vector<TRouzelFavouriteItem> TImportPlan::Favourites() const
{
    std::vector<TRouzelFavouriteItem> favourites;
    for (const TImportEntry& entry : FEntries) {
        // Before Decide the names are empty, so an undecided plan yields nothing.
        if (!entry.Ticked || !entry.Skip.isEmpty() || entry.Name.isEmpty())
            continue;
        favourites.push_back(entry.Row.Item);
        favourites.back().SetName(entry.Name);
    }
    return favourites;
}

// Rows merely unticked are not counted, so added and skipped need not sum to all rows.
qsizetype TImportPlan::SkippedCount() const
{
    return std::count_if(FEntries.begin(), FEntries.end(),
                         [](const TImportEntry& aEntry) { return !aEntry.Skip.isEmpty(); });
}

QString TImportPlan::SkippedLine(const TImportEntry& aEntry)
{
    const TRouzelFavouriteItem& item = aEntry.Row.Item;
    const QString what =
        aEntry.Row.Skip.isEmpty() ? QStringLiteral("%1 (%2)").arg(item.Name(), item.MAC()) : item.Name();
    // One arg call fills both places, so a "%3" inside a name stays as it is.
    return gettext(QStringLiteral("line %1: %2 skipped: %3")).arg(aEntry.Row.Line).arg(what, aEntry.Skip);
}

TImportPlan ReadImportPlan(const QString& aFileName, std::optional<TListFormat> aFormat)
{
    const QByteArray bytes = ReadListBytes(aFileName);
    // Reading the bytes stays outside, as its errors already name the file.
    try {
        return TImportPlan(ReadList(bytes, aFormat));
    } catch (const EListException& e) {
        const QString shown =
            aFileName == u"-" ? gettext(QStringLiteral("standard input")) : QDir::toNativeSeparators(aFileName);
        throw EListException(QStringLiteral("%1: %2").arg(shown, e.Message()));
    }
}

QString ImportSummary(const TImportPlan& aPlan)
{
    return gettext(QStringLiteral("Favourites added: %1; rows skipped: %2."))
        .arg(qsizetype(aPlan.Favourites().size()))
        .arg(aPlan.SkippedCount());
}
