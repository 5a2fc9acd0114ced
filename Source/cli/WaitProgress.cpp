#include "cli/WaitProgress.h"

#include "cli/Output.h"
#include "platform/text/Catalog.h"

#include <cstdio>

namespace {

// Back to the start of the line, and the line erased.
constexpr char ClearLine[] = "\r\x1b[K";

} // namespace

TWaitProgress::TWaitProgress() : FTerminal(StderrIsTerminal()) {}

void TWaitProgress::Message(const QString& aText)
{
    WriteMessage(aText);
}

void TWaitProgress::Progress(const QStringList& aWaiting, qint64 aSeconds)
{
    // Of several, how many are still awaited, and their names as far as a line holds them.
    FTotal = qMax(FTotal, aWaiting.size());
    QString names = aWaiting.join(QStringLiteral(", "));
    if (names.size() > NamesLimit)
        names = names.left(NamesLimit - 1) + u'…';
    QString line;
    if (FTotal == 1 && !aWaiting.isEmpty())
        line = gettext(QStringLiteral("Waiting for %1… %2 s")).arg(names).arg(aSeconds);
    else if (!aWaiting.isEmpty())
        line = gettext(QStringLiteral("Waiting for %1 of %2: %3… %4 s"))
                   .arg(QString::number(aWaiting.size()), QString::number(FTotal), names, QString::number(aSeconds));
    std::fputs(QByteArray(ClearLine + line.toLocal8Bit()).constData(), stderr);
    std::fflush(stderr);
}

void TWaitProgress::ProgressEnd()
{
    std::fputs(ClearLine, stderr);
}
