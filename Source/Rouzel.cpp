// Program entry. A silent start runs the start-up sequence with a console view
// and never loads the GUI libraries; a window is loaded only when needed.
#include "cli/ListCommand.h"
#include "cli/ListCommands.h"
#include "cli/Output.h"
#include "cli/ProbeCommand.h"
#include "cli/ScanCommand.h"
#include "cli/WaitProgress.h"
#include "core/session/FavouritesWait.h"
#include "core/favourites/FavouritesPrefetch.h"
#include "core/session/SingleInstance.h"
#include "core/session/WakeSession.h"
#include "core/session/WindowStart.h"
#include "core/settings/uConfig.h"
#include "platform/text/Catalog.h"
#include "platform/system/Exception.h"
#include "platform/system/ProgramPaths.h"
#include "platform/display/WindowProblems.h"

#include <QDir>
#include <QLibrary>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Transport texts end in a line break of their own.
void WriteSendErrors(const TWakeSession& aSession)
{
    // Trimming takes off the text's own line break. WriteMessage splits at line breaks, so an
    // error ending in one would otherwise print a second line with nothing but the program's name.
    for (const QString& error : aSession.SendErrors())
        WriteMessage(error.trimmed());
}

// Copies the command line into Qt strings, each decoded from the local 8-bit encoding, with no Qt
// application object needed. The program's own name stays at index 0.
QStringList Arguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Follows the reason why no window opened, both after the checks in main and after a failed module
// load. The text is looked up at the call, so the language has to be chosen beforehand.
QString SilentHint()
{
    return gettext(QStringLiteral("Without a display, -silent wakes machines: rouzel -silent -mac 00:11:22:33:44:55"));
}

// The stored language, as a start would choose it, for the texts of --help.
void UseStoredLanguage()
{
    // A settings file that throws while it is read must not cost the user the help or the error
    // text, so the exception ends here and the texts are printed without the stored language.
    try {
        const TConfig config(ConfigDirectory() + QStringLiteral("settings.ini"));
        UseLanguage(config.Language());
    } catch (const Exception&) {
        UseLanguage(QString());
    }
}

// Builds the help from blocks that are separate catalog texts. The wording of a block is its
// lookup key, so an edit to one leaves the translations of the others matching, while the edited
// one needs its catalog entries changed as well.
QString UsageText()
{
    const QString usage =
        gettext(QStringLiteral("Usage: rouzel [-silent] [-mac MAC | -fav NAME] [-wait SECONDS]\n"
                               "       rouzel -scan\n"
                               "Wakes computers on the network with Wake-on-LAN.\n"
                               "\n"
                               "  -mac MAC       wake the machine with this MAC address, e.g. 00:11:22:33:44:55\n"
                               "  -fav NAME      wake the favourite of this name; -fav \"*\" wakes every favourite\n"
                               "  -silent        send without a window, then exit; works without a display\n"
                               "  -wait SECONDS  after sending, wait until every woken favourite with an\n"
                               "                 address answers; runs without a window\n"
                               "  -scan          list the machines on the local networks: address, MAC, name\n"
                               "  -h, --help     show this text and exit\n"
                               "  --version      show the name and version and exit\n"
                               "\n"
                               "A start first wakes the favourites marked to be woken at start, then -mac,\n"
                               "then the favourites -fav names.\n"
                               "\n"
                               "Exit status: 0 on success; 1 when a packet could not be sent (the reasons\n"
                               "are written to standard error), when -fav matches no favourite, when -scan\n"
                               "found no network or when no window can be opened; 2 when -wait ran out\n"
                               "before every machine answered.\n"
                               "\n"
                               "Settings and favourites (settings.ini, Favourites.ini) are in %s\n"
                               "They stay beside the program when its folder holds a file named .portable\n"
                               "or one of the two files.\n"));
    const QString window =
        gettext(QStringLiteral("\n"
                               "A windowed start where Rouzel already runs on the same folder hands -mac or\n"
                               "-fav to that window, which comes forward and sends, and exits 0.\n"
                               "  -tray          start hidden in the system tray\n"
                               "  -new-instance  open a window of its own even so\n"));
    const QString relays =
        gettext(QStringLiteral("\n"
                               "Sending elsewhere, probing and shutting down:\n"
                               "  -host HOST       send -mac's packet to this address or host name\n"
                               "  -port PORT       and to this UDP port\n"
                               "  -password PW     with this SecureOn password (-: the first line of standard\n"
                               "                   input)\n"
                               "  -probe ADDRESS [MAC]  tell once whether the machine answers: prints its\n"
                               "                   state and how it was seen; exit 0 when up, 2 when not\n"
                               "  -shutdown -fav NAME  shut the favourite down through ssh instead of\n"
                               "                   waking it; with -wait, wait until it no longer answers\n"
                               "A favourite with a Relay is woken and probed through ssh from that machine.\n"));
    const QString scripts =
        gettext(QStringLiteral("\n"
                               "For scripts:\n"
                               "  -list            print the favourites, one a line: name, MAC, address and\n"
                               "                   state parted by tabs; the state is empty without -state\n"
                               "  -state           with -list: probe each favourite with an address once\n"
                               "  -json            with -list: print them as JSON\n"));
    const QString lists =
        gettext(QStringLiteral("\n"
                               "Lists of machines:\n"
                               "  -import FILE     add the machines of an ethers, wakeonlan -f, CSV or JSON\n"
                               "                   file or of -scan's output (-: standard input) to the\n"
                               "                   favourites; prints the rows it skipped and why; exit 1,\n"
                               "                   adding nothing, for a malformed file\n"
                               "  -format FORMAT   read it as ethers, wakeonlan, csv, json or scan\n"
                               "  -export FORMAT   print the favourites as csv, ethers or json (-fav NAME:\n"
                               "                   those of that name)\n"
                               "  -with-passwords  export the SecureOn passwords too\n"));
    const QString groups =
        gettext(QStringLiteral("\n"
                               "Groups and repeated packets:\n"
                               "  -group GROUP     wake every favourite of this group (any case), as -fav does\n"
                               "  -repeat COUNT    send COUNT packets (1 to 10) a wake instead of the settings'\n"
                               "                   repeat; a favourite's own Repeat still wins\n"
                               "  -interval MS     the milliseconds (0 to 2000) between them instead of the\n"
                               "                   settings' repeatInterval\n"));
    // The folder goes into the first block before the others are appended. A %s written into a
    // later block would therefore be printed as it stands.
    return ReplaceFirst(usage, QStringLiteral("%s"), QDir::toNativeSeparators(ConfigDirectory())) + window + relays +
           scripts + lists + groups;
}

// Standard output may be a full disk or a closed pipe: that is a failure too.
bool OutputWritten()
{
    // Standard output is buffered, so a failed write may show only at the flush. ferror also
    // catches an earlier write that failed, because its flag stays set.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // Copied at once: the catalog lookup and the string conversions below may change errno, and
    // the message would then give another reason.
    const int error = errno;
    WriteMessage(ReplaceFirst(gettext(QStringLiteral("Could not write to standard output: %s")), QStringLiteral("%s"),
                              QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

// -h, --help and --version answer and end the program before anything is
// read for a start: no window module, no send.
int Answer(const TStartPara& aParams)
{
    // The version line has nothing to translate, so the settings are read only for the usage text.
    if (aParams.Answer() == u"version") {
        WriteOutput(QString::fromUtf8(ROUZEL_NAME_VERSION) + u'\n');
    } else {
        UseStoredLanguage();
        WriteOutput(UsageText());
    }
    return OutputWritten() ? 0 : 1;
}

// A command line with a fault is refused before anything is read or sent.
int RefuseCommandLine(const TStartPara& aParams)
{
    // Has to come before the gettext call below, so that the pointer to --help appears in the
    // stored language.
    UseStoredLanguage();
    WriteMessage(aParams.Problem());
    // The pointer to --help is added only for a problem flagged as unread; any other problem
    // prints its own text alone.
    if (aParams.ProblemIsUnread())
        WriteMessage(gettext(QStringLiteral("Try 'rouzel --help' for more information.")));
    return 1;
}

// Loads the window module at run time and lets it take over; its return value becomes the exit
// code. aFailure is null for an ordinary start and otherwise carries a silent start that threw.
// aPrefetch is null when no early read was begun. Both are plain pointers, so the objects behind
// them must live until this returns, as main's locals do.
int RunWindowed(int& argc, char** argv, const TSilentStartFailure* aFailure, TFavouritesPrefetch* aPrefetch = nullptr)
{
    // The name has no prefix or suffix; QLibrary tries those of the platform, such as lib and .so
    // on Linux.
    QLibrary gui(ProgramModuleDirectory() + QStringLiteral("rouzel_gui"));
    // resolve loads the library first if needed and gives null for a failed load as well as for a
    // missing symbol, so one check covers both. The cast is not checked by anything: TRunWindowed
    // must match the exported function exactly.
    auto run = reinterpret_cast<TRunWindowed>(gui.resolve("RouzelRunWindowed"));
    if (!run) {
        // The start-up's own failure must not be lost behind this one.
        if (aFailure) {
            WriteSendErrors(*aFailure->Session);
            WriteMessage(MessageWithFullStop(aFailure->Error));
        }
        WriteMessage(
            MessageWithFullStop(QStringLiteral("The window module could not be loaded: %1").arg(gui.errorString())));
        WriteMessage(SilentHint());
        return 1;
    }
    // The module gets the address of main's own argc, since Qt's application classes keep a
    // reference to the count and need it to stay valid.
    return run(&argc, argv, aFailure, aPrefetch);
}

} // namespace

// Each mode is tested in turn and the first match returns, so the order decides mixed command
// lines: if -scan and -list both got this far, -scan would run. What remains at the end is the
// silent run, which also serves -wait and -shutdown.
int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails like any refused write
#endif
    // The params object below is built without arguments, so the command line has to be stored
    // first.
    TStartPara::SetCommandLine(argc, argv);
    // Set before the first text is looked up, so that a catalog warning also goes to standard
    // error under the program's name.
    SetCatalogWarningHandler(&WriteMessage);
    const QStringList arguments = Arguments(argc, argv);
    const TStartPara params;
    // Tested ahead of Answer: a refused line that also asks for help gets its problem and exit
    // status 1.
    if (params.Refused())
        return RefuseCommandLine(params);
    if (!params.Answer().isEmpty())
        return Answer(params);
    if (params.Scan())
        return RunScanCommand();
    if (params.Probe())
        return RunProbeCommand(params);
    if (params.List()) {
        UseStoredLanguage();
        // RunListCommand leaves its output in the buffer, so its 0 is not final. A failed flush
        // turns the result into 1.
        const int code = RunListCommand(params);
        return OutputWritten() ? code : 1;
    }
    // Lists of machines in and out: no window, nothing sent.
    if (params.Import() || params.Export()) {
        UseStoredLanguage();
        return params.Import() ? RunImportCommand(params) : RunExportCommand(params);
    }
    // Waiting and shutting down report through the exit code, so they run without a window.
    if (!params.Silent() && !params.Wait() && !params.Shutdown()) {
        // Decided before the window module loads: Qt would abort without a message.
        if (const QList<TWindowProblem> problems = FindWindowProblems(arguments); !problems.isEmpty()) {
            // No session exists on this path, so the language is loaded here for the two messages.
            UseStoredLanguage();
            WriteMessage(WindowProblemText(problems));
            WriteMessage(SilentHint());
            return 1;
        }
        // Read on a thread of its own while the window library loads and the
        // window is built; not where a running window most likely takes over.
        std::optional<TFavouritesPrefetch> favourites;
        // With -new-instance the read begins in any case. Otherwise a socket present for this
        // folder leaves the optional empty, and the window module gets a null pointer. The
        // optional lives in this block, so the prefetch stays valid while the window runs.
        if (params.NewInstance() || !InstanceSocketPresent(ConfigDirectory()))
            favourites.emplace(TWakeSession::FavouritesFileIn(ConfigDirectory()));
        return RunWindowed(argc, argv, nullptr, favourites ? &*favourites : nullptr);
    }

    // Declared before the session that is built on it: locals are destroyed in reverse order, so
    // the texts outlast the session.
    TLastTexts texts;
    TWakeSession session(texts, ConfigDirectory());
    try {
        session.Startup(params);
    } catch (const Exception& e) {
        // A failed start moves to a window if one can open, even after -silent or -wait, and takes
        // the live session and the error along. A -shutdown stays on the command line: its error
        // is printed below and the exit status is 1.
        if (!params.Shutdown() && FindWindowProblems(arguments).isEmpty()) {
            const TSilentStartFailure failure{&session, &texts, e.Message()};
            return RunWindowed(argc, argv, &failure);
        }
        // Errors collected before the exception are printed ahead of it, so packets that failed
        // earlier are not lost behind the final error.
        WriteSendErrors(session);
        WriteMessage(MessageWithFullStop(e.Message()));
        return 1;
    }
    WriteSendErrors(session);
    // One failed send ends the run with 1 even under -wait. The wait does not begin, so a packet
    // that never left is not reported as a machine that stayed silent.
    if (!session.SendErrors().isEmpty())
        return 1;
    // A -shutdown without -wait ends here as well, with 0 and without checking that the machine
    // went down.
    if (!params.Wait())
        return 0;
    // Reached only with -wait. The direction depends on -shutdown: wait until the machines stop
    // answering, or until they answer.
    TWaitProgress progress;
    return params.Shutdown() ? WaitForShutDownFavourites(session, params, progress)
                             : WaitForWokenFavourites(session, params, progress);
}
