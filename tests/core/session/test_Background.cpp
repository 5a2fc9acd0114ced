// Running in the background: the instance socket's name and message, the
// autostart entry, the window's place and the tray's tooltip.
#include "core/session/Autostart.h"
#include "core/session/Background.h"
#include "core/session/SingleInstance.h"

#include "ExpectException.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Calls the background functions with fixed input and compares the results, so no window or tray
// is needed. A slot ending in _data fills a table, and Qt Test runs the slot of the same name once
// per row, which fetches the columns by name. The hand-over tests follow a command line through
// TStartPara to a THandOver, on to bytes and back again, while the refusal tests give bytes
// straight to the decoder. The autostart tests write a real entry in a temporary folder and read
// it back through the desktop's validator, the parser Unquoted and GLib. Environment variables
// belong to the whole process, so the tests that change one read its value first.
Q_DECLARE_METATYPE(std::optional<THandOver>)

class TestBackground : public QObject
{
    Q_OBJECT

private slots:
    void socketNameFollowsTheFolder()
    {
        // Two real folders with different paths: the name has to be equal for every spelling of
        // one folder and different for another, since a second start finds the first by it.
        QTemporaryDir a, b;
        const QString name = InstanceSocketName(a.path() + u'/');
        // 31 is the 7 characters of the prefix and its dash plus 24 hexadecimal digits, so the
        // length does not grow with the folder's path.
        QVERIFY2(name.startsWith(u"rouzel-"_s) && name.size() == 31, qPrintable(name));
        QCOMPARE(InstanceSocketName(a.path()), name);
        // The folder sub is never created, so this spelling can only match if the path is tidied
        // as text, without asking the file system to resolve it.
        QCOMPARE(InstanceSocketName(a.path() + u"/./sub/.."_s), name);
        QVERIFY(InstanceSocketName(b.path()) != name);
        // Only characters a file name takes, whatever the folder is called.
        QVERIFY(QRegularExpression(u"^rouzel-[0-9a-f]{24}$"_s).match(InstanceSocketName(u"/tmp/ä ö\n/x"_s)).hasMatch());
    }

    void socketFolder()
    {
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // InstanceSocketFolder has to read the environment at each call: three values in one
        // process give three answers here. The slash at the end must not be doubled in the result.
        qputenv("XDG_RUNTIME_DIR", "/run/user/1000/");
        QCOMPARE(InstanceSocketFolder(), u"/run/user/1000/rouzel/"_s);
        qputenv("XDG_RUNTIME_DIR", "relative/dir");
        // A relative path would mean another folder for each working directory, so it counts as no
        // folder at all, just like the unset variable below. The caller sees an empty string in
        // both cases.
        QCOMPARE(InstanceSocketFolder(), QString());
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(InstanceSocketFolder(), QString());
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    void handOverOfTheCommandLine_data()
    {
        // The columns are the whole command line with the program's name first, whether the
        // running instance should show its window, and the arguments it is handed. -tray only
        // turns show off; it is not among the handed arguments.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("show");
        QTest::addColumn<QStringList>("handed");
        QTest::newRow("nothing") << QStringList{u"rouzel"_s} << true << QStringList();
        QTest::newRow("mac") << QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s} << true
                             << QStringList{u"-mac"_s, u"00:11:22:33:44:55"_s};
        QTest::newRow("malformed mac goes too: the receiver refuses it as a start would")
            << QStringList{u"rouzel"_s, u"-mac"_s, u"nonsense"_s} << true << QStringList{u"-mac"_s, u"nonsense"_s};
        QTest::newRow("fav, tray") << QStringList{u"rouzel"_s, u"-tray"_s, u"-fav"_s, u"Office"_s} << false
                                   << QStringList{u"-fav"_s, u"Office"_s};
        QTest::newRow("both: neither, as at a start")
            << QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s, u"-fav"_s, u"Office"_s} << true
            << QStringList();
        QTest::newRow("fav without value") << QStringList{u"rouzel"_s, u"-fav"_s} << true << QStringList();
        // The switches are handed over in a fixed order whatever order they were typed in: -mac,
        // -host, -port, -password. Here the password comes first on the command line and last in
        // the result. The decoder depends on the order as far as -mac must come before its
        // companions.
        QTest::newRow("mac with its destination and password")
            << QStringList{u"rouzel"_s, u"-password"_s, u"01:02:03:04"_s, u"-mac"_s,       u"00:11:22:33:44:55"_s,
                           u"-port"_s,  u"7"_s,         u"-host"_s,       u"192.0.2.255"_s}
            << true << QStringList{u"-mac"_s, u"00:11:22:33:44:55"_s, u"-host"_s,      u"192.0.2.255"_s, u"-port"_s,
                                   u"7"_s,    u"-password"_s,         u"01:02:03:04"_s};
        QTest::newRow("mac with a port") << QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s, u"-port"_s,
                                                        u"7"_s}
                                         << true << QStringList{u"-mac"_s, u"00:11:22:33:44:55"_s, u"-port"_s, u"7"_s};
        // The blanks around the group's name are trimmed before the hand-over, so the receiver
        // gets "lab".
        QTest::newRow("group") << QStringList{u"rouzel"_s, u"-group"_s, u" lab "_s} << true
                               << QStringList{u"-group"_s, u"lab"_s};
    }
    void handOverOfTheCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, show);
        QFETCH(QStringList, handed);
        const THandOver handOver = HandOverOf(TStartPara(args));
        QCOMPARE(handOver.Show, show);
        QCOMPARE(handOver.Arguments, handed);
        // What is encoded decodes to the same.
        const std::optional<THandOver> decoded = DecodeHandOver(EncodeHandOver(handOver));
        // QVERIFY leaves the slot when it fails, so the dereference on the next line is reached
        // only with a value.
        QVERIFY(decoded);
        QCOMPARE(*decoded, handOver);
    }

    void encoding()
    {
        // The message is text in lines: a header with the format's number, an optional show, one
        // line per switch with a tab before its value, and end. Text is UTF-8, so the ü becomes
        // the two bytes C3 BC. Changing any byte of this layout breaks the exchange with an
        // instance that still runs the old program.
        QCOMPARE(EncodeHandOver(THandOver{true, {u"-fav"_s, u"Büro"_s}}),
                 QByteArray("rouzel-hand-over 1\nshow\n-fav\tB\xc3\xbcro\nend\n"));
        // A false Show is written by leaving the line out; there is no word for hiding.
        QCOMPARE(EncodeHandOver(THandOver{false, {}}), QByteArray("rouzel-hand-over 1\nend\n"));
    }

    // The message comes from another process: only a complete, well-formed one counts.
    void decodingRefuses_data()
    {
        QTest::addColumn<QByteArray>("message");
        // Rows that start with this valid header get past the first check, so what refuses them is
        // the fault in the rest of the message.
        const QByteArray head = "rouzel-hand-over 1\n";
        QTest::newRow("empty") << QByteArray();
        // The missing end line is what tells a message cut off in transit from a whole one. The
        // next row shows that the line break after end belongs to it as well.
        QTest::newRow("cut short") << head + "show\n-fav\tOffice\n";
        QTest::newRow("no final line break") << head + "end";
        QTest::newRow("other version") << QByteArray("rouzel-hand-over 2\nend\n");
        QTest::newRow("unknown line") << head + "quit\nend\n";
        QTest::newRow("unknown switch") << head + "-silent\tx\nend\n";
        QTest::newRow("switch without tab") << head + "-fav Office\nend\n";
        QTest::newRow("two switches") << head + "-fav\tOffice\n-mac\t00:11:22:33:44:55\nend\n";
        // The order of lines is part of the format: show may stand only before the switches.
        QTest::newRow("show after a switch") << head + "-fav\tOffice\nshow\nend\n";
        QTest::newRow("empty value") << head + "-fav\t\nend\n";
        QTest::newRow("control character") << head + "-fav\tOff\x1b[2Jice\nend\n";
        QTest::newRow("carriage return") << head + "-fav\tOffice\r\nend\n";
        QTest::newRow("not UTF-8") << head + "-fav\tB\xfcro\nend\n";
        // 2048 letters are over the limit for one value. The next row keeps its value at 2000 and
        // grows the whole message instead, to 8229 bytes with header and end line.
        QTest::newRow("value too long") << head + "-fav\t" + QByteArray(2048, 'a') + "\nend\n";
        QTest::newRow("message too long")
            << head + "-fav\t" + QByteArray(2000, 'a') + "\n" + QByteArray(6200, '\n') + "end\n";
        QTest::newRow("after the end") << head + "end\nshow\n";
        // From here on each line is well formed by itself and the combination is wrong: -host and
        // -port need a -mac before them, no switch may come twice, and -mac, -fav and -group
        // exclude each other.
        QTest::newRow("host without mac") << head + "-host\t192.0.2.255\nend\n";
        QTest::newRow("host with fav") << head + "-fav\tOffice\n-host\t192.0.2.255\nend\n";
        QTest::newRow("host twice") << head + "-mac\t00:11:22:33:44:55\n-host\ta\n-host\tb\nend\n";
        QTest::newRow("mac after host") << head + "-mac\t00:11:22:33:44:55\n-port\t7\n-mac\t00:11:22:33:44:66\nend\n";
        QTest::newRow("group with fav") << head + "-group\tlab\n-fav\tOffice\nend\n";
        QTest::newRow("host with group") << head + "-group\tlab\n-host\t192.0.2.255\nend\n";
    }
    void decodingRefuses()
    {
        QFETCH(QByteArray, message);
        QVERIFY(!DecodeHandOver(message));
    }

    void decodingLongestValue()
    {
        // Each ä takes two bytes in UTF-8, so this value passes only if the limit counts
        // characters, not bytes, and if the limit for the whole message leaves room for twice that
        // many bytes.
        const QString value(MaxHandOverValue, u'ä');
        const std::optional<THandOver> decoded = DecodeHandOver(EncodeHandOver(THandOver{true, {u"-fav"_s, value}}));
        QVERIFY(decoded);
        QCOMPARE(decoded->Arguments.value(1), value);
    }

    // A message over the limit is refused before it is decoded: what any
    // process of the user sends costs the receiver no memory of its size.
    // Decoded in a child held to little more memory than it has mapped.
    void decodingOversizedTakesNoMemory()
    {
        // 64 MiB, built before the memory is measured and before the fork, so that it is already
        // part of what the child has mapped and does not count against the child's allowance.
        const QByteArray message = "rouzel-hand-over 1\n-fav\t" + QByteArray(64 << 20, 'a') + "\nend\n";
        QFile statm(u"/proc/self/statm"_s);
        QVERIFY(statm.open(QIODevice::ReadOnly));
        // The first field of statm is the size of the address space in pages; times the page size
        // it gives bytes, the unit RLIMIT_AS uses. A field that cannot be read becomes 0, which
        // the next check catches before it would turn into a far too small limit.
        const rlim_t mapped = statm.readAll().split(' ').value(0).toULongLong() * rlim_t(::sysconf(_SC_PAGESIZE));
        QVERIFY(mapped > 0);
        // The limit is set in a child because it would otherwise stay in force for all the tests
        // that follow. The child leaves through _exit on every path, so it never goes on into the
        // parent's checks or runs the test program's exit handlers.
        const pid_t child = ::fork();
        if (child == 0) {
            // 16 MiB on top is room for small allocations, but not for a copy of the message, let
            // alone the 128 MiB it would take as UTF-16.
            const rlimit limit{mapped + (16 << 20), mapped + (16 << 20)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(3);
            // The exit code carries the result to the parent: 0 refused as expected, 1 accepted, 2
            // an exception such as a failed allocation, 3 the limit could not be set.
            try {
                ::_exit(DecodeHandOver(message) ? 1 : 0);
            } catch (...) {
                ::_exit(2);
            }
        }
        QVERIFY(child > 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS means
        // anything.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void execArgument_data()
    {
        // Two layers of escaping add up. Inside double quotes a dollar, a quote or a backslash
        // gets a backslash in front; then each backslash is doubled, because the entry's values
        // are escaped strings themselves. So $ is written as \\$, and a single backslash as four.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u"/usr/bin/rouzel"_s << u"/usr/bin/rouzel"_s;
        QTest::newRow("space") << u"/home/ann/My Apps/rouzel"_s << u"\"/home/ann/My Apps/rouzel\""_s;
        // A percent sign starts a field code in an Exec value, so it is doubled. That alone does
        // not call for quotes.
        QTest::newRow("percent") << u"/opt/100%/rouzel"_s << u"/opt/100%%/rouzel"_s;
        QTest::newRow("dollar and quote") << u"/opt/$x\"y/rouzel"_s << u"\"/opt/\\\\$x\\\\\"y/rouzel\""_s;
        QTest::newRow("backslash") << u"/opt/a\\b/rouzel"_s << u"\"/opt/a\\\\\\\\b/rouzel\""_s;
        // An apostrophe makes the quotes necessary but needs no backslash inside them.
        QTest::newRow("apostrophe") << u"/opt/Ann's/rouzel"_s << u"\"/opt/Ann's/rouzel\""_s;
    }
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(DesktopExecArgument(argument), quoted);
    }

    void execArgumentRefusesControlCharacters()
    {
        // A line break in the path would end the Exec line and turn the rest of the path into a
        // key of its own, here a second Exec. No quoting prevents that, so the path is refused
        // with an exception.
        VERIFY_THROWS_MESSAGE(Exception,
                              u"The program's path holds a character that an autostart entry cannot carry."_s,
                              DesktopExecArgument(u"/opt/a\nExec=evil/rouzel"_s));
    }

    // The entry, written and removed, and checked by the desktop's own validator.
    void autostartEntry_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("installed") << u"/usr/bin/rouzel"_s;
        QTest::newRow("portable folder with blanks and quotes") << u"/home/ann/My \"Wake\" $Apps/100%/rouzel"_s;
    }
    void autostartEntry()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        // The folder autostart does not exist yet in the fresh home, so SetAutostart has to create
        // it, and AutostartEnabled has to answer false for a missing file.
        const QString file = home.filePath(u"autostart/org.rouzel.Rouzel.desktop"_s);
        QVERIFY(!AutostartEnabled(file));
        SetAutostart(true, program, file);
        QVERIFY(AutostartEnabled(file));
        const QByteArray text = ReadFile(file);
        QVERIFY2(text.startsWith("[Desktop Entry]\nType=Application\nName=Rouzel\n"), text.constData());
        // A path with a percent sign is started through env (see autostartEntryForGLib).
        const QStringList command = program.contains(u'%') ? QStringList{u"env"_s, program} : QStringList{program};
        const QString exec = (program.contains(u'%') ? u"env "_s : QString()) + DesktopExecArgument(program);
        // The line break in front ties the match to the start of a line; without it, the text
        // Exec= would also be found inside TryExec=.
        QVERIFY2(text.contains(QByteArray("\nExec=" + exec.toUtf8() + " -tray\n")), text.constData());
        // TryExec names a file and is not a command line, so the path stands there as it is,
        // without quotes and with a single percent sign.
        QVERIFY2(text.contains(QByteArray("\nTryExec=" + program.toUtf8() + "\n")), text.constData());
        QVERIFY2(text.contains("\nIcon=org.rouzel.Rouzel\n"), text.constData());

        const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (desktop-file-utils)");
        QProcess validate;
        validate.start(validator, {file});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        // The validator also prints warnings for entries it accepts, so both the exit code and
        // silence are required.
        QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), said.constData());

        // What a desktop runs: the program's path comes back whole as one argument.
        const QString written = QString::fromUtf8(text).section(u"\nExec="_s, 1).section(u'\n', 0, 0);
        QCOMPARE(Unquoted(written), command + QStringList{u"-tray"_s});

        SetAutostart(false, program, file);
        QVERIFY(!AutostartEnabled(file));
        SetAutostart(false, program, file); // removing what is not there is no error
    }

    // What a GLib desktop (GNOME, Xfce, Cinnamon) makes of the entry: it
    // starts the program with -tray, also from a folder whose name needs
    // quoting or holds a percent sign, and skips the entry once the program is gone.
    void autostartEntryForGLib_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << u"bin"_s;
        QTest::newRow("blanks and quotes") << u"My \"Wake\" $Apps"_s;
        QTest::newRow("percent sign") << u"100%"_s;
        QTest::newRow("percent sign and blanks") << u"My 100% Apps"_s;
    }
    void autostartEntryForGLib()
    {
        QFETCH(QString, folder);
        const QString python = u"/usr/bin/python3"_s;
        QVERIFY2(QFileInfo(python).isExecutable(), "/usr/bin/python3 is missing");
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath(folder));
        const QString program = home.filePath(folder + u"/rouzel"_s);
        const QString ran = home.filePath(u"ran"_s);
        {
            // The inner block closes the script before it is run, so that its text is written out
            // and no handle is still open for writing.
            QFile script(program);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes its path and each argument on a line of its own, first to a .part
            // file. Only the finished file is renamed to its final name, so the test, which waits
            // for that name to appear, cannot read half of it.
            script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + ran.toUtf8() + ".part'\nmv '" + ran.toUtf8() +
                         ".part' '" + ran.toUtf8() + "'\n");
        }
        // Without the owner's execute permission GLib would take TryExec as not satisfied and
        // refuse the entry.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString file = home.filePath(u"autostart/org.rouzel.Rouzel.desktop"_s);
        SetAutostart(true, program, file);

        // Each call loads the entry in a new Python process and gives the outcome as one word. The
        // binding raises TypeError when GLib returns no object for the file, which becomes
        // "refused". Standard error is added to the answer, so a traceback shows up in the failed
        // comparison.
        const auto launch = [&]() -> QString {
            QProcess glib;
            glib.start(python, {u"-c"_s,
                                u"import sys, gi\n"
                                "gi.require_version('Gio', '2.0')\n"
                                "from gi.repository import Gio\n"
                                "try:\n"
                                "    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
                                "except TypeError:\n"
                                "    print('refused')\n"
                                "    sys.exit(0)\n"
                                "print('launched' if info.launch([], None) else 'failed')\n"_s,
                                file});
            if (!glib.waitForFinished(30000))
                return u"hung"_s;
            const QString said = QString::fromUtf8(glib.readAllStandardOutput() + glib.readAllStandardError());
            return said.contains(u"No module named 'gi'"_s) ? u"python3-gi is missing"_s : said.trimmed();
        };
        QCOMPARE(launch(), u"launched"_s);
        // launch returns as soon as the program is started, not when it has finished, so the file
        // has to be waited for.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ran), 30000);
        // The first line is the path the script was started by. It matches only if quoting,
        // percent signs and env left it whole, and -tray is the single argument after it.
        QCOMPARE(QString::fromUtf8(ReadFile(ran)), program + u"\n-tray\n"_s);

        QVERIFY(QFile::remove(program));
        // The entry is unchanged and only the program is gone, so it is the TryExec line that
        // makes GLib refuse it.
        QCOMPARE(launch(), u"refused"_s);
    }

    void autostartFileName()
    {
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        // The folder need not exist: only the name is put together, nothing is created or opened.
        qputenv("XDG_CONFIG_HOME", "/home/ann/.cfg");
        QCOMPARE(AutostartFileName(), u"/home/ann/.cfg/autostart/org.rouzel.Rouzel.desktop"_s);
        qputenv("XDG_CONFIG_HOME", saved);
    }

    void windowPlace_data()
    {
        // A stored place is kept exactly or dropped for the centre of the main screen; it is never
        // shifted to fit. The centre is QRect's, which rounds down: (959, 539) for 1920 x 1080,
        // less half the window, 200 and 150, gives (759, 389).
        QTest::addColumn<std::optional<QPoint>>("stored");
        QTest::addColumn<QPoint>("placed");
        // Two screens side by side; the window is 400 x 300.
        QTest::newRow("none: centred") << std::optional<QPoint>() << QPoint(759, 389);
        QTest::newRow("on the first") << std::optional<QPoint>(QPoint(100, 50)) << QPoint(100, 50);
        // The window reaches down to row 1099 while this screen ends at row 1023. Hanging over the
        // lower edge is fine as long as the title can be reached.
        QTest::newRow("on the second") << std::optional<QPoint>(QPoint(2000, 800)) << QPoint(2000, 800);
        QTest::newRow("across both") << std::optional<QPoint>(QPoint(1800, 10)) << QPoint(1800, 10);
        // At -330, 70 of the 400 columns are still on the screen and the place is kept; at -350 in
        // the next row only 50 are left and it is dropped. The limit lies between the two.
        QTest::newRow("mostly off the left, title strip still there")
            << std::optional<QPoint>(QPoint(-330, 10)) << QPoint(-330, 10);
        QTest::newRow("too little left to grab") << std::optional<QPoint>(QPoint(-350, 10)) << QPoint(759, 389);
        // Rows count from 0, so 1080 is the first one below the screen and no part of the window
        // would show.
        QTest::newRow("below every screen") << std::optional<QPoint>(QPoint(100, 1080)) << QPoint(759, 389);
        QTest::newRow("where a third screen was") << std::optional<QPoint>(QPoint(4000, 100)) << QPoint(759, 389);
        QTest::newRow("title above the screen") << std::optional<QPoint>(QPoint(100, -40)) << QPoint(759, 389);
    }
    void windowPlace()
    {
        QFETCH(std::optional<QPoint>, stored);
        QFETCH(QPoint, placed);
        const QRect first(0, 0, 1920, 1080), second(1920, 0, 1280, 1024);
        QCOMPARE(WindowPlace(stored, QSize(400, 300), {first, second}, first), placed);
    }

    void statesSummary()
    {
        TMachineStates states;
        // With no machines to watch, the tooltip is the bare name, without a colon or counts.
        QCOMPARE(StatesSummary(states), u"Rouzel"_s);
        const TWaitTarget office{u"Office"_s, u"10.0.0.3"_s, u"02:00:00:00:00:0A"_s};
        const TWaitTarget lab{u"Lab"_s, u"10.0.0.4"_s, u"02:00:00:00:00:0B"_s};
        const TWaitTarget nas{u"NAS"_s, u"10.0.0.5"_s, u"02:00:00:00:00:0C"_s};
        states.SetTargets({office, lab, nas});
        QCOMPARE(StatesSummary(states), u"Rouzel: 3 not known"_s);
        // Results are matched to a machine by its name, so the names must be those given to
        // SetTargets.
        states.Probed(office.Name, TProbeVerdict{TMachineState::Up, u"TCP"_s, QString()});
        states.Probed(nas.Name, TProbeVerdict{TMachineState::Up, u"TCP"_s, QString()});
        states.Woken(lab);
        // A state that no machine is in is left out: "not known" disappears once its count falls
        // from three to zero.
        QCOMPARE(StatesSummary(states), u"Rouzel: 2 up, 1 waking"_s);
    }

    // Qt picks the icon's tray once; after that only a tray of that kind shows it.
    void trayIconSeen_data()
    {
        QTest::addColumn<bool>("statusNotifierAtFirst");
        QTest::addColumn<bool>("xEmbedAtFirst");
        QTest::addColumn<bool>("statusNotifierNow");
        QTest::addColumn<bool>("xEmbedNow");
        QTest::addColumn<bool>("seen");
        QTest::newRow("D-Bus tray at first, still there") << true << false << true << false << true;
        QTest::newRow("D-Bus tray at first, gone, an XEmbed one came") << true << false << false << true << false;
        QTest::newRow("both at first: D-Bus picked") << true << true << false << true << false;
        QTest::newRow("XEmbed at first, still there") << false << true << false << true << true;
        QTest::newRow("XEmbed at first, only a D-Bus tray now") << false << true << true << false << false;
        QTest::newRow("XEmbed at first, both now") << false << true << true << true << true;
    }
    void trayIconSeen()
    {
        QFETCH(bool, statusNotifierAtFirst);
        QFETCH(bool, xEmbedAtFirst);
        QFETCH(bool, statusNotifierNow);
        QFETCH(bool, xEmbedNow);
        QFETCH(bool, seen);
        // The kind is settled from the trays of the first moment and then held against those of
        // now, as in the program, where the two moments can be far apart.
        const TTrayKind kind = PickedTray(TDesktopTrays{statusNotifierAtFirst, xEmbedAtFirst});
        QCOMPARE(TrayIconSeen(kind, TDesktopTrays{statusNotifierNow, xEmbedNow}), seen);
    }

    // Before Qt has picked, any tray would show the icon.
    void trayIconSeenUnpicked()
    {
        QVERIFY(!TrayIconSeen(TTrayKind::Unpicked, TDesktopTrays{}));
        QVERIFY(TrayIconSeen(TTrayKind::Unpicked, TDesktopTrays{true, false}));
        QVERIFY(TrayIconSeen(TTrayKind::Unpicked, TDesktopTrays{false, true}));
    }

    // A menu takes a lone '&' as the mark of a shortcut key; the state is
    // said in words, for screen readers, where there is an address.
    void trayEntryText_data()
    {
        QTest::addColumn<QString>("name");
        // The state travels as a number so that -1 can stand for no state at all; the test turns
        // it into an empty optional, and the text then has no brackets.
        QTest::addColumn<int>("state"); // -1: no address
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << u"Office"_s << -1 << u"Office"_s;
        QTest::newRow("ampersand") << u"R&D Lab"_s << -1 << u"R&&D Lab"_s;
        // Each ampersand is doubled by itself, also where two already stand together: four in the
        // name become eight in the text.
        QTest::newRow("several, and at the end") << u"A&B&&C&"_s << -1 << u"A&&B&&&&C&&"_s;
        QTest::newRow("up") << u"Office"_s << int(TFavouriteState::Up) << u"Office (up)"_s;
        QTest::newRow("down, ampersand") << u"R&D Lab"_s << int(TFavouriteState::Down) << u"R&&D Lab (down)"_s;
        QTest::newRow("waking") << u"NAS"_s << int(TFavouriteState::Waking) << u"NAS (waking)"_s;
        QTest::newRow("shutting down") << u"NAS"_s << int(TFavouriteState::ShuttingDown) << u"NAS (shutting down)"_s;
        QTest::newRow("another machine") << u"NAS"_s << int(TFavouriteState::OtherMachine)
                                         << u"NAS (another machine at the address)"_s;
        QTest::newRow("not known") << u"NAS"_s << int(TFavouriteState::Unknown) << u"NAS (not known)"_s;
        // The name must come through untouched. If it were filled into a pattern first and the
        // state after it, the %2 in the name would be replaced as well.
        QTest::newRow("a name like a placeholder") << u"%2 %1"_s << int(TFavouriteState::Up) << u"%2 %1 (up)"_s;
    }
    void trayEntryText()
    {
        QFETCH(QString, name);
        QFETCH(int, state);
        QFETCH(QString, text);
        QCOMPARE(TrayEntryText(name, state < 0 ? std::nullopt : std::optional(TFavouriteState(state))), text);
    }

    // However many favourites, no menu of the tray holds more than its rows
    // of entries, and every favourite is in it once, in the list's order.
    void trayMenuLayout_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("direct");
        // The sizes follow from sixteen rows to a menu. Of 200 entries 15 stand directly and More
        // holds 185, which need 12 submenus, five of 16 and seven of 15. Of 1000, 985 are left; a
        // submenu of full submenus holds 256, so four parts are enough. Parts differ by at most
        // one entry.
        QTest::addColumn<QList<qsizetype>>("moreParts"); // the sizes of More's submenus
        QTest::newRow("none") << qsizetype(0) << qsizetype(0) << QList<qsizetype>();
        QTest::newRow("all fit") << qsizetype(16) << qsizetype(16) << QList<qsizetype>();
        // More takes a row itself, so with 17 entries only 15 stay direct and the other two move
        // into it.
        QTest::newRow("one too many: More lists two") << qsizetype(17) << qsizetype(15) << QList<qsizetype>();
        QTest::newRow("200") << qsizetype(200) << qsizetype(15)
                             << QList<qsizetype>{16, 16, 16, 16, 16, 15, 15, 15, 15, 15, 15, 15};
        QTest::newRow("1000") << qsizetype(1000) << qsizetype(15) << QList<qsizetype>{247, 246, 246, 246};
        QTest::newRow("100000: submenus of submenus")
            << qsizetype(100000) << qsizetype(15) << QList<qsizetype>{49993, 49992};
    }
    void trayMenuLayout()
    {
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, direct);
        QFETCH(QList<qsizetype>, moreParts);
        QCOMPARE(TrayMenuDirect(count), direct);
        // When everything fits there is no More, and so no part to check.
        if (direct == count)
            return;
        const TTrayMenuPart more = TrayMenuPart(direct, count - direct);
        QCOMPARE(more.First, direct);
        QCOMPARE(more.Count, count - direct);
        QCOMPARE(more.Parts.size(), moreParts.size());
        for (qsizetype i = 0; i < moreParts.size(); ++i)
            QCOMPARE(more.Parts[i].Count, moreParts[i]);
        qsizetype next = direct;
        // The walk moves next past each entry it meets, so it ends at count only if no entry was
        // left out or listed twice.
        WalkMenu(more, next);
        QCOMPARE(next, count);
    }

private:
    // Every menu below aPart: at most TrayMenuRows entries, neighbours in order.
    static void WalkMenu(const TTrayMenuPart& aPart, qsizetype& aNext)
    {
        // A part must begin exactly where the one before it ended; this is what proves the order
        // and rules out gaps and overlaps. A failed check leaves only this call, but the test is
        // marked as failed all the same.
        QCOMPARE(aPart.First, aNext);
        if (aPart.Parts.isEmpty()) {
            QVERIFY(aPart.Count >= 1 && aPart.Count <= TrayMenuRows);
            aNext += aPart.Count;
            return;
        }
        // At least two parts, since a submenu holding a single submenu would cost the user a step
        // and divide nothing.
        QVERIFY(aPart.Parts.size() >= 2 && aPart.Parts.size() <= TrayMenuRows);
        qsizetype covered = 0;
        for (const TTrayMenuPart& part : aPart.Parts) {
            WalkMenu(part, aNext);
            covered += part.Count;
        }
        QCOMPARE(covered, aPart.Count);
    }

    // Splits an Exec value as a desktop does: string escapes, then the quoting.
    static QStringList Unquoted(const QString& aExec)
    {
        QString value;
        // The string escapes were put on last, so they come off first: the \\$ of the file becomes
        // \$ here, and the quoting pass below makes it $. A lone backslash at the very end stays.
        for (qsizetype i = 0; i < aExec.size(); ++i)
            value += (aExec[i] == u'\\' && i + 1 < aExec.size()) ? aExec[++i] : aExec[i];
        QStringList arguments;
        QString current;
        // any remembers that quotes were seen, so that "" counts as an argument although it has no
        // characters.
        bool quoted = false, any = false;
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            if (quoted && c == u'\\' && i + 1 < value.size()) {
                current += value[++i];
            } else if (c == u'"') {
                quoted = !quoted;
                any = true;
            } else if (c == u' ' && !quoted) {
                // Several blanks in a row separate only once: an argument is added only if it has
                // characters or had quotes.
                if (any || !current.isEmpty())
                    arguments.append(current);
                current.clear();
                any = false;
            } else {
                current += c;
            }
        }
        // The last argument has no blank after it, so it is added here.
        if (any || !current.isEmpty())
            arguments.append(current);
        // The doubled percent signs are undone after the splitting, in each argument, as the last
        // of the three steps.
        return arguments.replaceInStrings(u"%%"_s, u"%"_s);
    }
};

// The guiless main sets up only a QCoreApplication, so the tests also run where there is no
// display.
QTEST_GUILESS_MAIN(TestBackground)
#include "test_Background.moc"
