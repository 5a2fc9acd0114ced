#include "core/settings/uStartPara.h"

#include "platform/text/AsciiText.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {
QStringList& ProcessArguments()
{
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
    // "-password -": the first line of standard input, which no other user
    // can read as they can read an argument list.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i)
        if ((SameTextAscii(arguments[i], QStringLiteral("-password")) ||
             SameTextAscii(arguments[i], QStringLiteral("--password"))) &&
            arguments[i + 1] == u"-") {
            // Nothing there leaves the "-", which the password check refuses.
            QFile input;
            const QString line =
                input.open(stdin, QIODevice::ReadOnly) ? QString::fromUtf8(input.readLine(1024)).trimmed() : QString();
            if (!line.isEmpty())
                arguments[i + 1] = line;
            break;
        }
}

const QStringList& TStartPara::CommandLine()
{
    return ProcessArguments();
}

const TSwitch* FindSwitch(QStringView aArgument, std::span<const TSwitch> aSwitches)
{
    if (aArgument.size() < 2 || aArgument.front() != u'-')
        return nullptr;
    QStringView name = aArgument.mid(1);
    if (name.startsWith(u'-'))
        name = name.mid(1);
    for (const TSwitch& known : aSwitches) {
        if (known.Kind != TSwitchKind::Qt) {
            if (SameTextAscii(name, known.Name))
                return &known;
        } else if (name == known.Name ||
                   (known.Joined && name.startsWith(known.Name) && name.mid(known.Name.size()).startsWith(u'='))) {
            return &known;
        }
    }
    return nullptr;
}

TStartPara::TStartPara() : TStartPara(ProcessArguments()) {}

TStartPara::TStartPara(const QStringList& aArguments)
{
    ParseParams(aArguments);
}

void TStartPara::ParseParams(const QStringList& aArguments)
{
    qsizetype p = 0;
    // Arguments up to this position are values of a switch (argument 0 is the program).
    qsizetype valuesUntil = 0;
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        const QString& argument = aArguments[i];
        const TSwitch* known = FindSwitch(argument);
        if (!known) {
            if (i > valuesUntil && argument.size() > 1 && argument.startsWith(u'-') && FUnknownSwitch.isEmpty())
                FUnknownSwitch = argument;
            continue;
        }
        const bool joined = known->Joined && argument.contains(u'=');
        valuesUntil = std::max(valuesUntil, i + (joined ? 0 : known->Values));
        // A value that is itself a switch also acts as that switch, as before.
        const QStringView name = known->Name;
        if (known->Kind == TSwitchKind::Answer) {
            if (FAnswer.isEmpty())
                FAnswer = name == u"version" ? QStringLiteral("version") : QStringLiteral("help");
        } else if (known->Kind != TSwitchKind::Own) {
            continue;
        } else if (name == u"silent") {
            FSilent = true;
        } else if (name == u"mac") {
            FMac = true;
            p = i;
        } else if (name == u"fav") {
            FFavourite = true;
            p = i;
        } else if (name == u"wait") {
            FWait = true;
            bool ok = false;
            const int seconds = i + 1 < aArguments.size() ? aArguments[i + 1].toInt(&ok) : -1;
            FWaitSeconds = ok && seconds >= 0 ? seconds : -1;
        } else if (name == u"scan") {
            FScan = true;
        } else if (name == u"tray") {
            FTray = true;
        } else if (name == u"new-instance") {
            FNewInstance = true;
        } else {
            ParseRelayParam(aArguments, i);
        }
    }

    if (FMac == FFavourite)
        return;
    FValue = p + 1 < aArguments.size() ? aArguments[p + 1] : QString();
    if (FMac) {
        FValid = true;
        try {
            TRouzelFavouriteItem check;
            check.SetMAC(FValue);
        } catch (...) {
            FValid = false;
        }
    } else {
        FValid = !FValue.isEmpty();
    }
}

bool TStartPara::ParseRelayParam(const QStringList& aArguments, qsizetype aIndex)
{
    // One or two dashes, as every switch of ours.
    QString argument = aArguments[aIndex];
    if (argument.startsWith(QStringLiteral("--")))
        argument.remove(0, 1);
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
