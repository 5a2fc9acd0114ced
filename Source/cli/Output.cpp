/*
 * Writes messages and results to the standard streams in the local 8-bit encoding.
 */
#include "cli/Output.h"

#include <QStringList>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void WriteMessage(const QString& aText)
{
    // A two-line text gets the prefix twice; an empty one still prints it once.
    for (const QString& line : aText.split(u'\n'))
        std::fprintf(stderr, "rouzel: %s\n", line.toLocal8Bit().constData());
}

void WriteOutput(const QString& aText)
{
    std::fputs(aText.toLocal8Bit().constData(), stdout);
}

bool StderrIsTerminal()
{
#ifdef Q_OS_UNIX
    return ::isatty(STDERR_FILENO) == 1;
#else
    return false;
#endif
}
