/*
 * Reads the program's switches from an argument list into fields. SetCommandLine stores the
 * process's arguments in one static list, which the default constructor scans, so it has to run
 * first. ParseParams handles its own switches and hands the others to ParseRelayParam; after the
 * loop it settles the value of -mac or -fav and whether that value is valid.
 */
#include "uStartPara.h"

#include "../platform/SysUtils.h"
#include "uRouzelFavourite.h"

namespace {
QStringList& ProcessArguments()
{
    // Built on the first call, so it is ready whatever the order in which other statics are set
    // up.
    static QStringList arguments;
    return arguments;
}
} // namespace

void TStartPara::SetCommandLine(int argc, char** argv)
{
    QStringList& arguments = ProcessArguments();
    arguments.clear();
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
}

const QStringList& TStartPara::CommandLine()
{
    return ProcessArguments();
}

TStartPara::TStartPara() : TStartPara(ProcessArguments()) {}

TStartPara::TStartPara(const QStringList& aArguments)
{
    ParseParams(aArguments);
}

void TStartPara::ParseParams(const QStringList& aArguments)
{
    qsizetype p = 0;
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        const QString& argument = aArguments[i];
        if (SameTextAscii(argument, QStringLiteral("-silent"))) {
            FSilent = true;
        } else if (SameTextAscii(argument, QStringLiteral("-mac"))) {
            FMac = true;
            p = i;
        } else if (SameTextAscii(argument, QStringLiteral("-fav"))) {
            FFavourite = true;
            p = i;
        } else if (SameTextAscii(argument, QStringLiteral("-wait"))) {
            FWait = true;
            bool ok = false;
            const int seconds = i + 1 < aArguments.size() ? aArguments[i + 1].toInt(&ok) : -1;
            // "-wait 30" gives 30; "-wait abc", "-wait -5" and a -wait at the end all give -1.
            FWaitSeconds = ok && seconds >= 0 ? seconds : -1;
        } else if (SameTextAscii(argument, QStringLiteral("-scan"))) {
            FScan = true;
        } else {
            ParseRelayParam(aArguments, i);
        }
    }

    // With neither or both of -mac and -fav there is no single target: the value stays empty and
    // FValid false.
    if (FMac == FFavourite)
        return;
    // p is the place of the last -mac or -fav. For program, -mac, X it is 1, and the value is
    // argument 2.
    FValue = p + 1 < aArguments.size() ? aArguments[p + 1] : QString();
    if (FMac) {
        FValid = true;
        try {
            // A throwaway item, used only because SetMAC throws on a malformed text.
            TRouzelFavouriteItem check;
            check.SetMAC(FValue);
        } catch (...) {
            FValid = false;
        }
    } else {
        // A name only has to be non-empty; whether such a favourite exists is not looked up here.
        FValid = !FValue.isEmpty();
    }
}

bool TStartPara::ParseRelayParam(const QStringList& aArguments, qsizetype aIndex)
{
    const QString& argument = aArguments[aIndex];
    // A switch without its value gets an empty one, which the send refuses.
    const QString next = aIndex + 1 < aArguments.size() ? aArguments[aIndex + 1] : QStringLiteral("");
    if (SameTextAscii(argument, QStringLiteral("-host"))) {
        FHost = next;
    } else if (SameTextAscii(argument, QStringLiteral("-port"))) {
        FPort = next;
    } else if (SameTextAscii(argument, QStringLiteral("-password"))) {
        FPassword = next;
    } else if (SameTextAscii(argument, QStringLiteral("-probe"))) {
        FProbe = true;
        FProbeAddress = next;
        // The MAC is optional and stands two places after -probe. If it is absent or malformed,
        // FProbeMac keeps what it had.
        const QString mac = aIndex + 2 < aArguments.size() ? aArguments[aIndex + 2] : QString();
        try {
            TRouzelFavouriteItem::CheckMac(mac);
            FProbeMac = mac;
        } catch (const ERouzelFavouriteException&) {
            // Without a MAC, another machine at the address cannot be told apart.
        }
    } else if (SameTextAscii(argument, QStringLiteral("-shutdown"))) {
        FShutdown = true;
    } else {
        return false;
    }
    return true;
}
