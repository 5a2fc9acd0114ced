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
    const QString line =
        aWaiting.isEmpty()
            ? QString()
            : gettext(QStringLiteral("Waiting for %1… %2 s")).arg(aWaiting.join(QStringLiteral(", "))).arg(aSeconds);
    std::fputs(QByteArray(ClearLine + line.toLocal8Bit()).constData(), stderr);
    std::fflush(stderr);
}

void TWaitProgress::ProgressEnd()
{
    std::fputs(ClearLine, stderr);
}
