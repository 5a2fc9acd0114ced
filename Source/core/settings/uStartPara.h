#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <span>
#include <utility>

// Who reads a switch: the start (ours), the entry before anything else
// (answers), or Qt, which takes its own options out of the command line.
enum class TSwitchKind
{
    Own,
    Answer,
    Qt
};

// A switch the program knows, named without its leading "-". Ours and the
// answers match in any case of the ASCII letters, written with "-" or "--";
// Qt's match as Qt reads them: exactly, with "-" or "--" (and "=VALUE" where
// Joined).
struct TSwitch
{
    QStringView Name;
    // How many arguments after it are its values; a value is never refused
    // as an unknown switch, even when it starts with "-".
    int Values;
    TSwitchKind Kind;
    bool Joined = false;
};

// Every switch of the command line, one a line; a new switch is a new line
// here (and a line in the usage text, the man page and the bash completion).
inline constexpr TSwitch KnownSwitches[] = {
    {u"silent", 0, TSwitchKind::Own},
    {u"mac", 1, TSwitchKind::Own},
    {u"fav", 1, TSwitchKind::Own},
    {u"wait", 1, TSwitchKind::Own},
    {u"scan", 0, TSwitchKind::Own},
    {u"tray", 0, TSwitchKind::Own},
    {u"new-instance", 0, TSwitchKind::Own},
    {u"host", 1, TSwitchKind::Own},
    {u"port", 1, TSwitchKind::Own},
    {u"password", 1, TSwitchKind::Own},
    {u"probe", 1, TSwitchKind::Own},
    {u"shutdown", 0, TSwitchKind::Own},
    {u"list", 0, TSwitchKind::Own},
    {u"state", 0, TSwitchKind::Own},
    {u"json", 0, TSwitchKind::Own},
    // Lists of machines in and out.
    {u"import", 1, TSwitchKind::Own},
    {u"format", 1, TSwitchKind::Own},
    {u"export", 1, TSwitchKind::Own},
    {u"with-passwords", 0, TSwitchKind::Own},
    {u"group", 1, TSwitchKind::Own},
    {u"repeat", 1, TSwitchKind::Own},
    {u"interval", 1, TSwitchKind::Own},
    {u"h", 0, TSwitchKind::Answer},
    {u"help", 0, TSwitchKind::Answer},
    {u"version", 0, TSwitchKind::Answer},
    // Qt's own options, passed on to the window.
    {u"style", 1, TSwitchKind::Qt, true},
    {u"stylesheet", 1, TSwitchKind::Qt, true},
    {u"platform", 1, TSwitchKind::Qt},
    {u"platformpluginpath", 1, TSwitchKind::Qt},
    {u"platformtheme", 1, TSwitchKind::Qt},
    {u"plugin", 1, TSwitchKind::Qt},
    {u"qwindowgeometry", 1, TSwitchKind::Qt},
    {u"qwindowtitle", 1, TSwitchKind::Qt},
    {u"qwindowicon", 1, TSwitchKind::Qt},
    {u"geometry", 1, TSwitchKind::Qt},
    {u"title", 1, TSwitchKind::Qt},
    {u"icon", 1, TSwitchKind::Qt},
    {u"session", 1, TSwitchKind::Qt},
    {u"display", 1, TSwitchKind::Qt},
    {u"name", 1, TSwitchKind::Qt},
    {u"visual", 1, TSwitchKind::Qt},
    {u"reverse", 0, TSwitchKind::Qt},
    {u"widgetcount", 0, TSwitchKind::Qt},
    {u"testability", 0, TSwitchKind::Qt},
    {u"qmljsdebugger", 0, TSwitchKind::Qt, true},
    {u"sync", 0, TSwitchKind::Qt},
    {u"cmap", 0, TSwitchKind::Qt},
    {u"nograb", 0, TSwitchKind::Qt},
    {u"dograb", 0, TSwitchKind::Qt},
};

// The known switch that aArgument is, or null; aSwitches is the table to look in.
const TSwitch* FindSwitch(QStringView aArgument, std::span<const TSwitch> aSwitches = KnownSwitches);

// What the command line asks for: -silent, -mac <text>, -fav <name or *>,
// -wait <seconds>, -scan, -tray, -new-instance, -host, -port, -password,
// -probe, -shutdown, and the answers -h/--help and --version.
class TStartPara
{
public:
    // Scans the process's command line, as given to SetCommandLine.
    TStartPara();
    // Scans the given arguments; argument 0 is the program's path.
    explicit TStartPara(const QStringList& aArguments);
    virtual ~TStartPara() = default;

    bool Mac() const { return FMac; }
    bool Favourite() const { return FFavourite; }
    const QString& Value() const { return FValue; }
    bool Valid() const { return FValid; }
    bool Silent() const { return FSilent; }
    // -wait: the seconds to wait for the woken machines; -1 when the value is not a number.
    bool Wait() const { return FWait; }
    int WaitSeconds() const { return FWaitSeconds; }
    bool Scan() const { return FScan; }
    // The first answer asked for ("help" or "version"); empty when none.
    const QString& Answer() const { return FAnswer; }
    // The first argument that looks like a switch (a "-" and more) but is
    // none, outside the values of a switch; empty when there is none.
    const QString& UnknownSwitch() const { return FUnknownSwitch; }
    // -tray: start hidden in the system tray.
    bool Tray() const { return FTray; }
    // -new-instance: a window of its own even where one runs on the same folder.
    bool NewInstance() const { return FNewInstance; }
    // -host, -port, -password: where -mac's packet goes and its SecureOn
    // password; null when not given.
    const QString& Host() const { return FHost; }
    const QString& Port() const { return FPort; }
    const QString& Password() const { return FPassword; }
    // -probe ADDRESS [MAC]: probe once and print what was seen.
    bool Probe() const { return FProbe; }
    const QString& ProbeAddress() const { return FProbeAddress; }
    const QString& ProbeMac() const { return FProbeMac; }
    // -probe ADDRESS [MAC] ADDRESS [MAC]...: every machine, its address and MAC (may be empty).
    const QList<std::pair<QString, QString>>& ProbeMachines() const { return FProbeMachines; }
    // -shutdown: the favourites -fav names are shut down instead of woken.
    bool Shutdown() const { return FShutdown; }

    // The list for scripts: -list prints the favourites, -state probes each
    // once for its state, -json prints them as JSON.
    bool List() const { return FList; }
    bool ListState() const { return FListState; }
    bool Json() const { return FJson; }
    // Lists of machines: -import FILE (-: standard input) with -format F,
    // and -export FORMAT with -fav PATTERN and -with-passwords.
    bool Import() const { return FImport; }
    const QString& ImportFile() const { return FImportFile; }
    const QString& Format() const { return FFormat; }
    bool Export() const { return FExport; }
    const QString& ExportFormat() const { return FExportFormat; }
    bool WithPasswords() const { return FWithPasswords; }
    // Groups and repeated packets: -group NAME wakes the favourites of that
    // group; -repeat N sends N packets a wake (0: not given) and -interval
    // MS parts them (-1: not given).
    bool Group() const { return FGroup; }
    const QString& GroupName() const { return FGroupName; }
    int RepeatCount() const { return FRepeatCount; }
    int IntervalMs() const { return FIntervalMs; }

    // Whether the command line must be refused before anything is done: an
    // unknown switch, an argument that is neither a switch nor a switch's
    // value, a switch without its value or with a bad one, or switches of
    // which one would be ignored beside the other.
    bool Refused() const { return FFault != TFault::None; }
    // What is wrong, in the active language: an argument nobody reads, else
    // switches that do not go together, else the first bad value.
    QString Problem() const;
    // Whether the problem is an argument nobody reads, which the usage helps with.
    bool ProblemIsUnread() const { return FFault == TFault::UnknownSwitch || FFault == TFault::Stray; }

    static void SetCommandLine(int argc, char** argv);
    static const QStringList& CommandLine();

private:
    enum class TFault
    {
        None,
        UnknownSwitch,
        Stray,
        BadValue,
        BadProbeMac,
        NotTogether,
        OnlyWithMac,
        ShutdownWithoutFav,
        OnlyWithList,
        OnlyWith
    };

    void ParseParams(const QStringList& aArguments);
    // -host, -port, -password, -probe, -shutdown; false for any other argument.
    bool ParseRelayParam(const QStringList& aArguments, qsizetype aIndex);
    template <typename TBadValue>
    qsizetype ParseProbeMachines(const QStringList& aArguments, qsizetype aFrom, const TBadValue& aBadValue);
    // The switches that do nothing beside each other, after the scan.
    void CheckCombinations(const QList<QStringView>& aSeen);
    // Keeps the first fault only.
    void Fault(TFault aFault, const QString& aFirst, const QString& aSecond = QString());

    bool FMac = false;
    bool FValid = false;
    bool FFavourite = false;
    QString FValue;
    bool FSilent = false;
    bool FWait = false;
    int FWaitSeconds = -1;
    bool FScan = false;
    QString FAnswer;
    QString FUnknownSwitch;
    bool FTray = false;
    bool FNewInstance = false;
    QString FHost;
    QString FPort;
    QString FPassword;
    bool FProbe = false;
    QString FProbeAddress;
    QString FProbeMac;
    QList<std::pair<QString, QString>> FProbeMachines;
    bool FShutdown = false;
    bool FList = false;
    bool FListState = false;
    bool FJson = false;
    bool FImport = false;
    QString FImportFile;
    QString FFormat;
    bool FExport = false;
    QString FExportFormat;
    bool FWithPasswords = false;
    bool FGroup = false;
    QString FGroupName;
    int FRepeatCount = 0;
    int FIntervalMs = -1;
    TFault FFault = TFault::None;
    // The argument, or the switch and its value (null when missing), or the two switches.
    QString FFaultFirst;
    QString FFaultSecond;
};
