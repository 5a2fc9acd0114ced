/*
 * Moves lists of machines into and out of the favourites file. An import reads the whole list into
 * a plan, lets a session apply it and then reports from the plan. An export picks favourites from
 * the file and writes them as bytes. Both turn an exception into a message and exit status 1.
 */
#include "cli/ListCommands.h"

#include "cli/Output.h"
#include "core/favourites/NamedFavourites.h"
#include "core/lists/ListExport.h"
#include "core/lists/ListImport.h"
#include "core/session/WindowStart.h"
#include "platform/system/ProgramPaths.h"
#include "platform/text/Catalog.h"

#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>

int RunImportCommand(const TStartPara& aParams)
{
    // Declared outside the try because the report after the save still reads it.
    TImportPlan plan;
    try {
        // The list is read completely before a session exists, so a malformed one throws before
        // the favourites are touched.
        plan = ReadImportPlan(aParams.ImportFile(), ListFormatNamed(aParams.Format()));
        TLastTexts texts;
        TWakeSession session(texts, ConfigDirectory());
        session.ImportFavourites(plan);
    } catch (const Exception& e) {
        WriteMessage(MessageWithFullStop(e.Message()));
        WriteMessage(gettext(QStringLiteral("Nothing was imported.")));
        return 1;
    }
    for (const TImportEntry& entry : plan.Entries())
        if (!entry.Skip.isEmpty())
            WriteOutput(TImportPlan::SkippedLine(entry) + u'\n');
    WriteOutput(ImportSummary(plan) + u'\n');
    std::fflush(stdout);
    return 0;
}

int RunExportCommand(const TStartPara& aParams)
{
    const QString file = TWakeSession::FavouritesFileIn(ConfigDirectory());
    TRouzelFavouriteList list;
    QList<const TRouzelFavouriteItem*> favourites;
    try {
        list.LoadFromFile(file);
        favourites = FavouritesNamed(list, aParams.Favourite() ? aParams.Value() : QStringLiteral("*"));
    } catch (const Exception& e) {
        WriteMessage(MessageWithFullStop(e.Message()));
        return 1;
    }
    // Finding nothing is an error only with -fav; without it, a file holding no favourites is
    // exported as it is.
    if (favourites.isEmpty() && aParams.Favourite()) {
        const QString shown = QDir::toNativeSeparators(file);
        WriteMessage(aParams.Value() == u"*"
                         ? gettext(QStringLiteral("No favourites are stored in %1.")).arg(shown)
                         : gettext(QStringLiteral("No favourite is named \"%1\" in %2.")).arg(aParams.Value(), shown));
        return 1;
    }
    const TListFormat format = ListFormatNamed(aParams.ExportFormat()).value_or(TListFormat::Csv);
    const QByteArray bytes = ExportList(favourites, format, aParams.WithPasswords());
    // Written with an explicit length, so the bytes skip the conversion to the local encoding that
    // WriteOutput makes.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // A full disk or a closed pipe is a failure too.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        WriteMessage(ReplaceFirst(gettext(QStringLiteral("Could not write to standard output: %s")),
                                  QStringLiteral("%s"), QString::fromLocal8Bit(std::strerror(error))));
        return 1;
    }
    return 0;
}
