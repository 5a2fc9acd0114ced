/*
 * Turns the command line into the flags and values of a start and finds the one fault, if any, for
 * which the start is refused. SetCommandLine stores the process's arguments, and must run before a
 * default-constructed TStartPara reads them. ParseParams then walks the list once, looking each
 * argument up with FindSwitch and checking values with ValueFault, and afterwards
 * CheckCombinations judges the switches as a set. Faults are kept as a kind and up to two texts,
 * the first one winning; Problem words it only when asked, in the language active by then.
 */
#include "core/settings/uStartPara.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"
#include "core/values/MachineAddress.h"
#include "core/values/ValueChecks.h"
#include "core/packet/uMyRouzel.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace {

// Gives -1 for a text that is no number, is negative or overflows an int. Zero is a valid wait, so
// callers test for below 0 and not for 0.
int WaitSecondsOf(const QString& aText)
{
    bool ok = false;
    const int seconds = aText.toInt(&ok);
    return ok && seconds >= 0 ? seconds : -1;
}

// -repeat's count and -interval's milliseconds; -1 for a value out of range.
int NumberIn(const QString& aText, int aMin, int aMax)
{
    // The lower limits passed in are 0 or 1, so -1 cannot be mistaken for a valid value.
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok && value >= aMin && value <= aMax ? value : -1;
}

// What is wrong with aValue as the value of our switch aName, in the active
// language; empty when nothing is. A null aValue is a missing one. Each
// value is checked as the step that uses it would, so that a start is
// refused before anything is sent.
QString ValueFault(QStringView aName, const QString& aValue)
{
    if (aName == u"mac") {
        if (aValue.isEmpty())
            return gettext(QStringLiteral("-mac needs an address"));
        try {
            // Only whether this raises matters here; the result is dropped. The exception's own
            // message tells the user what is wrong with the address.
            TRouzelI::Create(aValue);
        } catch (const EMyRouzelException& e) {
            return MessageWithFullStop(e.Message());
        }
    } else if (aName == u"fav") {
        // The name is not trimmed, so one made of spaces passes here, while -host and -group
        // refuse it.
        if (aValue.isEmpty())
            return gettext(QStringLiteral("-fav needs a name"));
    } else if (aName == u"wait") {
        if (WaitSecondsOf(aValue) < 0)
            return gettext(QStringLiteral("-wait needs a number of seconds"));
    } else if (aName == u"host") {
        if (aValue.trimmed().isEmpty())
            return gettext(QStringLiteral("-host needs an address or a host name"));
    } else if (aName == u"port") {
        bool port = false;
        try {
            // No value and an exception from CheckPort both leave port false, so one message
            // serves both cases.
            port = CheckPort(aValue).has_value();
        } catch (const ERouzelFavouriteException&) {
        }
        if (!port)
            return gettext(QStringLiteral("-port needs a number from 0 to 65535"));
    } else if (aName == u"password") {
        if (aValue.isEmpty())
            return gettext(QStringLiteral("-password needs a SecureOn password"));
        // "-" stands for a password read from standard input (a relay's).
        if (aValue != u"-") {
            try {
                CheckPassword(aValue);
            } catch (const ERouzelFavouriteException& e) {
                return e.Message();
            }
        }
    } else if (aName == u"probe") {
        // The caller has already turned a known switch in this place into a missing value; the
        // dash test also refuses unknown ones such as "-x".
        if (aValue.trimmed().isEmpty() || aValue.startsWith(u'-'))
            return gettext(QStringLiteral("-probe needs an address"));
    } else if (aName == u"import") {
        if (aValue.isEmpty())
            return gettext(QStringLiteral("-import needs a file (-: standard input)"));
    } else if (aName == u"format") {
        static const QStringList formats = {QStringLiteral("ethers"), QStringLiteral("wakeonlan"),
                                            QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("scan")};
        // Case does not matter, so "CSV" passes. The text is stored as typed, and whoever reads
        // the format later must ignore case too.
        if (!std::any_of(formats.begin(), formats.end(), [&](const QString& f) { return SameTextAscii(f, aValue); }))
            return gettext(QStringLiteral("-format needs ethers, wakeonlan, csv, json or scan"));
    } else if (aName == u"export") {
        static const QStringList formats = {QStringLiteral("csv"), QStringLiteral("ethers"), QStringLiteral("json")};
        if (!std::any_of(formats.begin(), formats.end(), [&](const QString& f) { return SameTextAscii(f, aValue); }))
            return gettext(QStringLiteral("-export needs csv, ethers or json"));
    } else if (aName == u"group") {
        if (aValue.trimmed().isEmpty())
            return gettext(QStringLiteral("-group needs a group name"));
    } else if (aName == u"repeat") {
        // The limits here and for -interval equal TConfig's MinRepeat, MaxRepeat and
        // MaxRepeatInterval. They appear again in the messages and where ParseParams stores the
        // values, so a change has to reach all of these.
        if (NumberIn(aValue, 1, 10) < 0)
            return gettext(QStringLiteral("-repeat needs a number of packets from 1 to 10"));
    } else if (aName == u"interval") {
        if (NumberIn(aValue, 0, 2000) < 0)
            return gettext(QStringLiteral("-interval needs a number of milliseconds from 0 to 2000"));
    }
    // Names without a branch above, such as those of switches that take no value, end here with no
    // fault.
    return QString();
}

// The one list shared by SetCommandLine, CommandLine and the default constructor. As a local
// static it is created at the first call, whatever the order in which other static objects are set
// up.
QStringList& ProcessArguments()
{
    static QStringList arguments;
    return arguments;
}
} // namespace

void TStartPara::SetCommandLine(int argc, char** argv)
{
    QStringList& arguments = ProcessArguments();
    // A second call replaces the list instead of adding to it.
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
            // At most 1024 bytes are read, and trimming takes off the line break along with any
            // spaces around the password. The line replaces the "-" in the stored list, so from
            // here on CommandLine returns the password itself.
            const QString line =
                input.open(stdin, QIODevice::ReadOnly) ? QString::fromUtf8(input.readLine(1024)).trimmed() : QString();
            if (!line.isEmpty())
                arguments[i + 1] = line;
            // Only the first such pair reads standard input; a later "-password -" keeps its "-".
            break;
        }
}

const QStringList& TStartPara::CommandLine()
{
    return ProcessArguments();
}

// Returns a pointer into aSwitches, valid as long as that table is, or null. One or two leading
// dashes are accepted, and a lone "-" is no switch, which lets it stand as a value for standard
// input.
const TSwitch* FindSwitch(QStringView aArgument, std::span<const TSwitch> aSwitches)
{
    if (aArgument.size() < 2 || aArgument.front() != u'-')
        return nullptr;
    QStringView name = aArgument.mid(1);
    if (name.startsWith(u'-'))
        name = name.mid(1);
    for (const TSwitch& known : aSwitches) {
        // Qt's switches must match in case, all others need not. For a joined Qt switch named "x",
        // both "-x" and "-x=1" match, but "-xy=1" does not, because "=" has to follow the name
        // directly.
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

// -probe's machines after its address, from aArguments[aFrom] on; the
// position of the last value taken.
template <typename TBadValue>
qsizetype TStartPara::ParseProbeMachines(const QStringList& aArguments, qsizetype aFrom, const TBadValue& aBadValue)
{
    // CheckMac can refuse a text by its result or by an exception; both count as "not a MAC" here.
    const auto isMac = [](const QString& aText) {
        try {
            return CheckMac(aText);
        } catch (const ERouzelFavouriteException&) {
            return false;
        }
    };
    // ParseRelayParam must have run for this -probe, as it sets the address and the MAC used here.
    // Assigning the whole list drops the machines of an earlier -probe.
    FProbeMachines = {{FProbeAddress.trimmed(), FProbeMac}};
    // If nothing is taken, the result is the position of the address itself, and the caller's
    // range of values does not grow.
    qsizetype last = aFrom - 1;
    bool macMayFollow = true;
    for (qsizetype next = aFrom; next < aArguments.size() && !aArguments[next].startsWith(u'-'); ++next) {
        const QString& value = aArguments[next];
        // The MAC test comes first, so a text that would also pass as a host name goes to the
        // machine before it. Each machine takes one MAC at most. For "-probe nas M pc" with -probe
        // at 1 and M a valid MAC, aFrom is 3: M joins nas, pc becomes a second machine without a
        // MAC, and the result is 4.
        if (macMayFollow && isMac(value)) {
            FProbeMachines.back().second = value;
            macMayFollow = false;
        } else if (IsIpAddress(value.trimmed()) || IsHostName(value.trimmed())) {
            FProbeMachines.append({value.trimmed(), QString()});
            macMayFollow = true;
        } else {
            // Where a MAC belongs, the MAC's own fault; elsewhere a stray argument.
            if (macMayFollow) {
                aBadValue(TFault::BadProbeMac, value, QString());
                // Counted as a value, or ParseParams would also report it as a stray argument, and
                // that fault would win over this one.
                last = next;
            }
            break;
        }
        last = next;
    }
    return last;
}

// Faults rank by the order in which they reach Fault, which keeps the first: unknown switches and
// stray arguments during the loop, then bad combinations, then the first bad value. That is why
// badValue only remembers its fault until the end.
void TStartPara::ParseParams(const QStringList& aArguments)
{
    // Position of the last -mac or -fav; read only when exactly one of the two was given.
    qsizetype p = 0;
    // Arguments up to this position are values of a switch (argument 0 is the program).
    qsizetype valuesUntil = 0;
    // Our switches by name, in the order given.
    QList<QStringView> seen;
    // The first bad value; told after a switch that does not belong at all.
    TFault valueFault = TFault::None;
    QString faultSwitch, faultValue;
    const auto badValue = [&](TFault aFault, const QString& aSwitch, const QString& aValue) {
        if (valueFault == TFault::None) {
            valueFault = aFault;
            faultSwitch = aSwitch;
            faultValue = aValue;
        }
    };
    for (qsizetype i = 0; i < aArguments.size(); ++i) {
        const QString& argument = aArguments[i];
        const TSwitch* known = FindSwitch(argument);
        if (!known) {
            // A value is not examined as an argument, even when it looks like an unknown switch. A
            // switch at 1 with one value sets valuesUntil to 2, so argument 2 is passed over here.
            // The starting value 0 covers the program's name.
            if (i <= valuesUntil)
                continue;
            if (argument.size() > 1 && argument.startsWith(u'-')) {
                // Kept apart from the fault: a stray argument earlier in the list takes the fault,
                // but the first unknown switch is still recorded here.
                if (FUnknownSwitch.isEmpty())
                    FUnknownSwitch = argument;
                Fault(TFault::UnknownSwitch, argument);
            } else {
                Fault(TFault::Stray, argument);
            }
            continue;
        }
        const bool joined = known->Joined && argument.contains(u'=');
        // A joined "-x=1" carries its value and takes no further argument. The maximum keeps a
        // switch that stands in another's value range from shortening that range.
        valuesUntil = std::max(valuesUntil, i + (joined ? 0 : known->Values));
        // A value that is itself a switch also acts as that switch, as before.
        const QStringView name = known->Name;
        // The first request for an answer wins. These switches never enter seen, so they cannot
        // clash with others in CheckCombinations.
        if (known->Kind == TSwitchKind::Answer) {
            if (FAnswer.isEmpty())
                FAnswer = name == u"version" ? QStringLiteral("version") : QStringLiteral("help");
            continue;
        }
        // Of Qt's switches only the values had to be stepped over.
        if (known->Kind != TSwitchKind::Own)
            continue;
        // The table's spelling goes in, not the user's, so "--MAC" is stored as "mac" and the
        // later comparisons can be exact.
        seen.append(name);
        // A switch where the value belongs leaves the value missing.
        const QString value =
            i + 1 < aArguments.size() && !FindSwitch(aArguments[i + 1]) ? aArguments[i + 1] : QString();
        // In "-mac -silent" the value is null and -mac gets a BadValue fault, while -silent still
        // takes effect on the next turn.
        const bool valueFine = known->Values == 0 || ValueFault(name, value).isEmpty();
        if (!valueFine)
            badValue(TFault::BadValue, name.toString(), value);
        if (name == u"silent") {
            FSilent = true;
        } else if (name == u"mac") {
            FMac = true;
            p = i;
        } else if (name == u"fav") {
            FFavourite = true;
            p = i;
        } else if (name == u"wait") {
            FWait = true;
            // A bad value leaves -1 here; the fault recorded above is what refuses the start.
            FWaitSeconds = WaitSecondsOf(value);
        } else if (name == u"scan") {
            FScan = true;
        } else if (name == u"tray") {
            FTray = true;
        } else if (name == u"new-instance") {
            FNewInstance = true;
        } else if (name == u"import") {
            FImport = true;
            FImportFile = value;
        } else if (name == u"format") {
            FFormat = value;
        } else if (name == u"export") {
            FExport = true;
            FExportFormat = value;
        } else if (name == u"with-passwords") {
            FWithPasswords = true;
        } else if (name == u"group") {
            FGroup = true;
            FGroupName = value.trimmed();
        } else if (name == u"repeat") {
            // A bad count is stored as 0, which no valid count can be. For -interval 0 is valid,
            // so there a bad value stays -1.
            FRepeatCount = std::max(NumberIn(value, 1, 10), 0);
        } else if (name == u"interval") {
            FIntervalMs = NumberIn(value, 0, 2000);
        } else if (name == u"probe") {
            // ParseRelayParam sets the MAC only when one follows, so without this a second -probe
            // would keep the first one's.
            FProbeMac = QString();
            ParseRelayParam(aArguments, i);
            // The MAC that may follow the address is a value too, and so are
            // further machines, each an address and maybe its MAC.
            if (valueFine)
                valuesUntil = std::max(valuesUntil, ParseProbeMachines(aArguments, i + 2, badValue));
        } else if (name == u"list") {
            FList = true;
        } else if (name == u"state") {
            FListState = true;
        } else if (name == u"json") {
            FJson = true;
        } else {
            // What remains of our switches is stored by ParseRelayParam: -host, -port, -password
            // and -shutdown.
            ParseRelayParam(aArguments, i);
        }
    }
    if (FFault == TFault::None)
        CheckCombinations(seen);
    if (valueFault != TFault::None)
        Fault(valueFault, faultSwitch, faultValue);

    // With neither switch, or with both, there is no single target, and FValue and FValid stay
    // untouched.
    if (FMac == FFavourite)
        return;
    // Taken from the list as it stands, even if the loop saw a switch there and counted the value
    // as missing.
    FValue = p + 1 < aArguments.size() ? aArguments[p + 1] : QString();
    if (FMac) {
        FValid = true;
        try {
            CheckMac(FValue);
        } catch (...) {
            FValid = false;
        }
    } else {
        FValid = !FValue.isEmpty();
    }
}

// Expects the flags that the loop of ParseParams has set, and leaves at the first fault, so the
// order of the checks decides which clash the user is told about.
void TStartPara::CheckCombinations(const QList<QStringView>& aSeen)
{
    const auto dashed = [](QStringView aName) { return QStringLiteral("-").append(aName); };
    // -scan and -probe are commands of their own that read no other switch.
    for (const QStringView command : std::initializer_list<QStringView>{u"scan", u"probe"}) {
        if (!aSeen.contains(command))
            continue;
        // Only a different name clashes, so a repeated "-scan -scan" passes, while "-scan -silent"
        // is reported as that pair.
        for (const QStringView other : aSeen)
            if (other != command)
                return Fault(TFault::NotTogether, dashed(command), dashed(other));
    }
    // -list reads only -state and -json, which need it.
    const std::initializer_list<QStringView> listing{u"list", u"state", u"json"};
    if (FList)
        for (const QStringView other : aSeen)
            if (std::find(listing.begin(), listing.end(), other) == listing.end())
                return Fault(TFault::NotTogether, QStringLiteral("-list"), dashed(other));
    for (const QStringView name : {u"state", u"json"})
        if (!FList && aSeen.contains(name))
            return Fault(TFault::OnlyWithList, dashed(name));
    // -import and -export are commands too, each with the switches of its own.
    const auto commandWith = [&](QStringView aCommand, std::initializer_list<QStringView> aOwn) {
        // True means a fault was recorded and the checks are over. "-export csv -fav nas" gives
        // false and goes on to the checks below; "-export csv -silent" gives true.
        if (!aSeen.contains(aCommand))
            return false;
        for (const QStringView other : aSeen)
            if (other != aCommand && std::find(aOwn.begin(), aOwn.end(), other) == aOwn.end()) {
                Fault(TFault::NotTogether, dashed(aCommand), dashed(other));
                return true;
            }
        return false;
    };
    if (commandWith(u"import", {u"format"}) || commandWith(u"export", {u"fav", u"with-passwords"}))
        return;
    if (aSeen.contains(u"format") && !FImport)
        return Fault(TFault::OnlyWith, QStringLiteral("-format"), QStringLiteral("-import"));
    if (aSeen.contains(u"with-passwords") && !FExport)
        return Fault(TFault::OnlyWith, QStringLiteral("-with-passwords"), QStringLiteral("-export"));
    if (FMac && FFavourite)
        return Fault(TFault::NotTogether, QStringLiteral("-mac"), QStringLiteral("-fav"));
    // A group names its favourites itself.
    if (FGroup && (FMac || FFavourite))
        return Fault(TFault::NotTogether, FMac ? QStringLiteral("-mac") : QStringLiteral("-fav"),
                     QStringLiteral("-group"));
    if (FShutdown && !FFavourite)
        return Fault(TFault::ShutdownWithoutFav, QString());
    // A favourite's destination and password are its own.
    for (const QStringView name : std::initializer_list<QStringView>{u"host", u"port", u"password"})
        if (!FMac && aSeen.contains(name))
            return Fault(TFault::OnlyWithMac, dashed(name));
    // Starts without a window.
    for (const QStringView window : std::initializer_list<QStringView>{u"tray", u"new-instance"})
        for (const QStringView windowless : std::initializer_list<QStringView>{u"silent", u"wait", u"shutdown"})
            if (aSeen.contains(window) && aSeen.contains(windowless))
                return Fault(TFault::NotTogether, dashed(window), dashed(windowless));
}

// The first fault stays, and later calls do nothing. What the two texts hold depends on the kind:
// switch names, with a dash for combinations and without for BadValue, or the user's own text.
void TStartPara::Fault(TFault aFault, const QString& aFirst, const QString& aSecond)
{
    if (FFault != TFault::None)
        return;
    FFault = aFault;
    FFaultFirst = aFirst;
    FFaultSecond = aSecond;
}

QString TStartPara::Problem() const
{
    switch (FFault) {
    case TFault::None:
        break;
    case TFault::UnknownSwitch:
        // The user's text is put in after the translation, so that the catalogue is asked for the
        // fixed text with its placeholder.
        return ReplaceFirst(gettext(QStringLiteral("unknown option '%s'")), QStringLiteral("%s"), FFaultFirst);
    case TFault::Stray:
        return ReplaceFirst(gettext(QStringLiteral("unexpected argument '%s'")), QStringLiteral("%s"), FFaultFirst);
    case TFault::BadValue:
        // Runs the check again on the stored name and value instead of keeping its message, so the
        // text follows the current language. The name has no dash because ValueFault compares bare
        // names.
        return ValueFault(FFaultFirst, FFaultSecond);
    case TFault::BadProbeMac:
        try {
            // Called again only for the message of its exception; if it does not raise, the result
            // is an empty text.
            CheckMac(FFaultFirst);
        } catch (const ERouzelFavouriteException& e) {
            return e.Message();
        }
        break;
    case TFault::NotTogether:
        return gettext(QStringLiteral("%1 and %2 cannot be combined")).arg(FFaultFirst, FFaultSecond);
    case TFault::OnlyWithMac:
        return gettext(QStringLiteral("%1 works only with -mac")).arg(FFaultFirst);
    case TFault::ShutdownWithoutFav:
        return gettext(QStringLiteral("-shutdown needs -fav NAME"));
    case TFault::OnlyWithList:
        return gettext(QStringLiteral("%1 works only with -list")).arg(FFaultFirst);
    case TFault::OnlyWith:
        return gettext(QStringLiteral("%1 works only with %2")).arg(FFaultFirst, FFaultSecond);
    }
    return QString();
}

// Stores the switch at aIndex, which must be a valid position, and returns false if it is none of
// the five handled here. Values are stored unchecked, even when the next argument is itself a
// switch; the refusal comes from ValueFault in ParseParams.
bool TStartPara::ParseRelayParam(const QStringList& aArguments, qsizetype aIndex)
{
    // One or two dashes, as every switch of ours.
    QString argument = aArguments[aIndex];
    // Reduces "--host" to "-host", so that each name is compared in one form only.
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
        // The argument after the address may be a MAC, another machine or a switch. Only if
        // CheckMac does not raise is it stored; otherwise FProbeMac keeps the null text
        // ParseParams gave it.
        const QString mac = aIndex + 2 < aArguments.size() ? aArguments[aIndex + 2] : QString();
        try {
            CheckMac(mac);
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
