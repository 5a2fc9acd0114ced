#include "cli/ProbeCommand.h"
#include "core/machines/MachineWait.h"
#include "core/session/FavouritesWait.h"
#include "core/remote/Relay.h"
#include "core/session/WakeSession.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"

#include <QtTest>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Runs nothing: records each call and answers as told.
class TFakeRunner final : public IRemoteRunner
{
public:
    // One recorded run with its arguments as given, so that a test can check that a secret went
    // into Input and not into Command.
    struct TCall
    {
        QString Destination, Command;
        bool Shared;
        QByteArray Input;
    };
    QList<TCall> Calls;
    // As told by default, a run started, did not time out and ended with code 0 and no output. The
    // values stand in the order started, timed out, exit code, output, reason, and then the error
    // text where a test gives one; LoggedIn, Flooded and CommandExit are set by name afterwards.
    TRemoteResult Answer{true, false, 0, QByteArray(), QString()};

    TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared,
                      const QByteArray& aInput) override
    {
        // The call is recorded whatever the answer will be, so a test can count the runs of a
        // failing relay too.
        Calls.append(TCall{aDestination, aCommand, aShared, aInput});
        return Answer;
    }
};

// Runs aCommand with /bin/sh where PATH holds only aBin, aInput on its
// standard input; its output and exit code.
std::pair<QByteArray, int> RunShell(const QString& aCommand, const QString& aBin,
                                    const QByteArray& aInput = QByteArray())
{
    QProcess sh;
    // The environment starts empty and gets PATH alone, so nothing of the machine running the
    // tests, such as an installed etherwake, can be picked by a command. The shell itself is
    // therefore started by its full path.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), aBin);
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), aCommand});
    sh.write(aInput);
    // Closing the channel gives the command an end of input. Without it, a tool that reads a line
    // would wait until waitForFinished gives up.
    sh.closeWriteChannel();
    sh.waitForFinished();
    return {sh.readAllStandardOutput(), sh.exitCode()};
}

// The scripts are started by path or found through PATH, and either needs the execute bit, which a
// newly written file lacks.
void MakeExecutable(const QString& aPath, const QByteArray& aText)
{
    WriteFile(aPath, aText);
    QFile::setPermissions(aPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A stand-in tool in aBin that prints its name, each argument on a line,
// and a line of input if it gets one.
void AddTool(const QString& aBin, const QString& aName)
{
    MakeExecutable(aBin + u'/' + aName, "#!/bin/sh\necho " + aName.toUtf8() +
                                            "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                            "IFS= read -r line && printf 'input %s\\n' \"$line\"\nexit 0\n");
}

// Whether process aPid still runs (a zombie has ended).
bool Running(const QByteArray& aPid)
{
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(aPid.trimmed()) + QStringLiteral("/stat"));
    // With an empty pid the path would be /proc//stat, which is the system's own statistics file
    // and does open. The test for an empty text keeps that from counting as a process.
    if (aPid.trimmed().isEmpty() || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold blanks and parentheses, so the last closing one is
    // looked for. In "12 (my sh) S 1" the state letter is two characters after it.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a parenthesis, such as an empty read from a process that is just ending, counts
    // as running, so a caller that polls looks again.
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

// Until aCheck holds, or aMs have passed.
template <typename TCheck> bool Eventually(TCheck aCheck, int aMs)
{
    // The check runs before the clock is looked at, so it is made at least once even with a limit
    // of 0. The limit can be exceeded by one pause of 20 ms and the time the check itself takes.
    QElapsedTimer clock;
    clock.start();
    while (!aCheck()) {
        if (clock.elapsed() > aMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

class TestRelay : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void destinationsChecked_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("safe");
        // An empty value passes, since a favourite without a relay or shutdown destination has
        // just that.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("host") << "nas" << true;
        QTest::newRow("user@host") << "root@10.0.0.1" << true;
        QTest::newRow("uri") << "ssh://admin@router.lan:2222" << true;
        QTest::newRow("ipv6 uri") << "ssh://[fe80::1%eth0]:22" << true;
        // A destination that begins with a hyphen would be read by ssh as an option, and
        // ProxyCommand names a command that ssh runs on this machine.
        QTest::newRow("option") << "-oProxyCommand=touch /tmp/x" << false;
        QTest::newRow("option, no space") << "-oProxyCommand=id" << false;
        QTest::newRow("newline") << "nas\nid" << false;
        QTest::newRow("space") << "nas id" << false;
        QTest::newRow("tab") << "nas\tid" << false;
        QTest::newRow("semicolon") << "nas;id" << false;
        QTest::newRow("substitution") << "nas$(id)" << false;
        QTest::newRow("backtick") << "nas`id`" << false;
        // Built from a QChar because a C string literal would end at the NUL, and the row would
        // then test plain "nas".
        QTest::newRow("nul") << QString(QStringLiteral("nas") + QChar(0)) << false;
        QTest::newRow("escape") << "nas\x1b[2J" << false;
    }
    void destinationsChecked()
    {
        QFETCH(QString, value);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeSshDestination(value), safe);
        TRouzelFavouriteItem item(QStringLiteral("x"));
        // The setters of a favourite apply the same rule as the function. A refusal must leave the
        // earlier value in place, so the relay is first set to a known one and compared after the
        // exception.
        if (safe) {
            item.SetRelay(value);
            item.SetShutdown(value);
            QCOMPARE(item.Relay(), value);
        } else {
            item.SetRelay(QStringLiteral("before"));
            QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, item.SetRelay(value));
            QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, item.SetShutdown(value));
            QCOMPARE(item.Relay(), QStringLiteral("before"));
        }
    }

    void hostileRelayRefusedAtLoad()
    {
        const QString file = FDir.filePath(QStringLiteral("hostile.ini"));
        // The good favourite comes before the refused one. The load ends with an exception at the
        // second, and the count of 1 shows that what was read before it stays in the list while
        // the refused favourite does not join it.
        WriteFile(file, "[Good]\nMAC=00:11:22:33:44:55\nRelay=nas\n[Evil]\nMAC=00:11:22:33:44:66\n"
                        "Relay=-oProxyCommand=touch\n");
        TRouzelFavouriteList list;
        QVERIFY_THROWS_EXCEPTION(ERouzelFavouriteException, list.LoadFromFile(file));
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list[0].Relay(), QStringLiteral("nas"));
    }

    void newKeysRoundTrip()
    {
        const QString file = FDir.filePath(QStringLiteral("keys.ini"));
        // The text is written exactly as SaveToFile puts it, with the same keys in the same order,
        // because the saved file is compared with it byte by byte.
        const QByteArray text = "[Office]\nMAC=00:11:22:33:44:55\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
                                "Address=10.0.0.5\nRelay=ssh://root@nas:2222\nShutdown=admin@office\n"
                                "ShutdownCommand=systemctl suspend\n";
        WriteFile(file, text);
        TRouzelFavouriteList list;
        list.LoadFromFile(file);
        QCOMPARE(list[0].Relay(), QStringLiteral("ssh://root@nas:2222"));
        QCOMPARE(list[0].Shutdown(), QStringLiteral("admin@office"));
        QCOMPARE(list[0].EffectiveShutdownCommand(), QStringLiteral("systemctl suspend"));
        list.SaveToFile(file);
        QCOMPARE(ReadFile(file), text);
        TRouzelFavouriteItem plain;
        // Without a command of its own, a favourite shuts down with the default one.
        QCOMPARE(plain.EffectiveShutdownCommand(), QStringLiteral("systemctl poweroff"));
    }

    void shellQuoteSurvivesTheShell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "abc";
        QTest::newRow("quote") << "it's";
        // If the quoting let any of this through as syntax, the shell would run or redirect
        // something and the output would differ from the text.
        QTest::newRow("syntax") << "$(id); `id` | & > x \\ \"";
        QTest::newRow("empty") << "";
    }
    void shellQuoteSurvivesTheShell()
    {
        QFETCH(QString, text);
        // printf is built into the shell, so it works although PATH names a folder that does not
        // exist. An empty text must still give an argument, quoted as nothing.
        const auto [out, code] =
            RunShell(QStringLiteral("printf %s ") + ShellQuote(text), QStringLiteral("/nonexistent"));
        QCOMPARE(code, 0);
        QCOMPARE(QString::fromUtf8(out), text);
    }

    // The remote command picks the first sender the relay has and hands it
    // exactly the validated values.
    void wakeCommandPicksSender_data()
    {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("exitCode");
        const QByteArray rouzel = "rouzel\n-silent\n-mac\n00:11:22:33:44:55\n-host\n10.1.2.255\n-port\n7\n";
        QTest::newRow("rouzel first") << QStringList{u"rouzel"_s, u"wakeonlan"_s, u"etherwake"_s} << u""_s << rouzel
                                      << 0;
        // The password is never an argument of ours: Rouzel reads it as its input.
        QTest::newRow("rouzel with password") << QStringList{u"rouzel"_s} << u"01:02:03:04:05:06"_s
                                              << QByteArray(rouzel + "-password\n-\ninput 01:02:03:04:05:06\n") << 0;
        QTest::newRow("wakeonlan") << QStringList{u"wakeonlan"_s, u"etherwake"_s} << u""_s
                                   << QByteArray("wakeonlan\n-i\n10.1.2.255\n-p\n7\n00:11:22:33:44:55\n") << 0;
        // The wakeonlan call has no place for a password, so with one set it must be passed over
        // although it is there. The expected text has no input line: the command has already read
        // the password and passes it on as an argument, so the tool finds its input used up.
        QTest::newRow("password skips wakeonlan")
            << QStringList{u"wakeonlan"_s, u"etherwake"_s} << u"01:02:03:04:05:06"_s
            << QByteArray("etherwake\n-p\n01:02:03:04:05:06\n00:11:22:33:44:55\n") << 0;
        // Neither host nor port appears, as etherwake is given only the MAC and, when there is
        // one, the password.
        QTest::newRow("etherwake") << QStringList{u"etherwake"_s} << u""_s
                                   << QByteArray("etherwake\n00:11:22:33:44:55\n") << 0;
        QTest::newRow("busybox") << QStringList{u"ether-wake"_s} << u""_s
                                 << QByteArray("ether-wake\n00:11:22:33:44:55\n") << 0;
        // With no tool found, the command prints a line of its own and ends with 3.
        // WakeThroughRelay turns that line and code into a message that names the missing tools.
        QTest::newRow("none") << QStringList{} << "" << QByteArray("rouzel-relay: no sender\n") << 3;
        QTest::newRow("none, password") << QStringList{} << u"01:02:03:04:05:06"_s
                                        << QByteArray("rouzel-relay: no sender\n") << 3;
    }
    void wakeCommandPicksSender()
    {
        QFETCH(QStringList, tools);
        QFETCH(QString, password);
        QFETCH(QByteArray, expected);
        QFETCH(int, exitCode);
        QTemporaryDir bin;
        for (const QString& tool : tools)
            AddTool(bin.path(), tool);
        const TRelayWake wake{QStringLiteral("00:11:22:33:44:55"), QStringLiteral("10.1.2.255"), 7, password};
        const QString command = RemoteWakeCommand(wake);
        // A command line can be seen by others on a machine while it runs, so the password must
        // not be part of the text that goes to ssh, whichever tool is picked in the end.
        QVERIFY(password.isEmpty() || !command.contains(password));
        const QByteArray input = RelayWakeInput(wake);
        QCOMPARE(input, password.toUtf8());
        // RelayWakeInput returns the password alone. The newline is added here because the shell's
        // read reports failure on a line that does not end. With no password the input stays
        // empty.
        const auto [out, code] = RunShell(command, bin.path(), input.isEmpty() ? input : input + '\n');
        QCOMPARE(out, expected);
        QCOMPARE(code, exitCode);
    }

    // Repeated packets: a relay's Rouzel that knows -repeat gets the count
    // and the interval; an older one, or a count of one, the command as before.
    void wakeCommandRepeats_data()
    {
        QTest::addColumn<QByteArray>("help"); // what the relay's rouzel --help prints
        QTest::addColumn<int>("repeat");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray rouzel = "rouzel\n-silent\n-mac\n00:11:22:33:44:55\n";
        QTest::newRow("knows -repeat") << QByteArray("  -repeat COUNT    send COUNT packets") << 3
                                       << rouzel + "-repeat\n3\n-interval\n200\n";
        // The help text does not name -repeat, so the count and interval are left out rather than
        // sent to a program that may refuse the switch. The wake itself still goes out.
        QTest::newRow("an older rouzel") << QByteArray("Usage: rouzel [-silent]") << 3 << rouzel;
        // One packet is what the plain command sends, so nothing is added even for a Rouzel that
        // knows the switch.
        QTest::newRow("one packet") << QByteArray("  -repeat COUNT    send COUNT packets") << 1 << rouzel;
    }
    void wakeCommandRepeats()
    {
        QFETCH(QByteArray, help);
        QFETCH(int, repeat);
        QTemporaryDir bin;
        // Prints its arguments; --help prints what a Rouzel of that version would.
        MakeExecutable(bin.path() + u"/rouzel"_s,
                       "#!/bin/sh\nif [ \"$1\" = --help ]; then echo '" + help +
                           "'; exit 0; fi\necho rouzel\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
        // No host and no port are given, and the expected text has neither switch: a relay then
        // uses its own defaults instead of receiving empty values.
        TRelayWake wake{QStringLiteral("00:11:22:33:44:55"), QString(), std::nullopt, QString()};
        // The repeat values are set by name after the braces, so the other tests can build a
        // TRelayWake from four values and keep the defaults for the rest.
        wake.Repeat = repeat;
        wake.IntervalMs = 200;
        const auto [out, code] = RunShell(RemoteWakeCommand(wake), bin.path(), QByteArray());
        QTEST(out, "expected");
        QCOMPARE(code, 0);
    }

    void hostileTokensRefused_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("host");
        // The quote takes the place of the last digit, so the MAC keeps its length of 17 and a
        // check of the length alone would not notice it.
        QTest::newRow("mac") << "00:11:22:33:44:5'"
                             << "";
        QTest::newRow("host command") << "00:11:22:33:44:55"
                                      << "x;touch /tmp/owned";
        QTest::newRow("host option") << "00:11:22:33:44:55"
                                     << "-oFoo";
        QTest::newRow("host quote") << "00:11:22:33:44:55"
                                    << "a'b";
    }
    void hostileTokensRefused()
    {
        QFETCH(QString, mac);
        QFETCH(QString, host);
        QVERIFY_THROWS_EXCEPTION(Exception, RemoteWakeCommand(TRelayWake{mac, host, std::nullopt, QString()}));
        // RemoteProbeCommand takes the address before the MAC, the other way round from
        // TRelayWake. The row with the bad MAC has no host, so a bad one is put in here.
        QVERIFY_THROWS_EXCEPTION(Exception, RemoteProbeCommand(host.isEmpty() ? QStringLiteral("a'b") : host, mac));
    }

    void probeCommandFallsBack()
    {
        QTemporaryDir bin;
        // A ping that answers and an ip that prints the table's line.
        WriteFile(bin.filePath(QStringLiteral("ping")), "#!/bin/sh\nexit 0\n");
        WriteFile(bin.filePath(QStringLiteral("ip")),
                  "#!/bin/sh\necho \"$4 dev eth0 lladdr 02:00:00:00:00:05 REACHABLE\"\n");
        for (const char* tool : {"ping", "ip"})
            QFile::setPermissions(bin.filePath(QString::fromLatin1(tool)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto [out, code] =
            RunShell(RemoteProbeCommand(QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05")), bin.path());
        QCOMPARE(code, 0);
        // The raw output of the fallback is not a verdict yet. ParseFallbackProbe needs the
        // address and MAC again, to find the right line and to compare the hardware address in it.
        const TProbeVerdict verdict =
            ParseFallbackProbe(out, QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        QCOMPARE(verdict.State, TMachineState::Up);
        QCOMPARE(verdict.How, QStringLiteral("neighbour table"));

        // Once the relay has a rouzel, the same command must prefer it to ping and ip, although
        // both are still there.
        AddTool(bin.path(), QStringLiteral("rouzel"));
        QCOMPARE(
            RunShell(RemoteProbeCommand(QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05")), bin.path())
                .first,
            QByteArray("rouzel\n-probe\n10.0.0.5\n02:00:00:00:00:05\n"));
    }

    void fallbackProbeRead_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("otherMac");
        QTest::newRow("reachable, ours") << QByteArray("10.0.0.5 dev br0 lladdr 02:00:00:00:00:05 REACHABLE\n")
                                         << int(TMachineState::Up) << "";
        QTest::newRow("another machine") << QByteArray("10.0.0.5 dev br0 lladdr 02:00:00:00:00:99 REACHABLE\n")
                                         << int(TMachineState::OtherMachine) << "02:00:00:00:00:99";
        // The kernel marks an entry FAILED when its requests found no answer, so the line is there
        // but has no hardware address, and the machine counts as down.
        QTest::newRow("failed") << QByteArray("10.0.0.5 dev br0 FAILED\n") << int(TMachineState::Down) << "";
        // The neighbour table gave nothing, but the echo was answered. That is enough for up,
        // though it cannot show which machine answered.
        QTest::newRow("echo only") << QByteArray("rouzel-relay: echo\n") << int(TMachineState::Up) << "";
        QTest::newRow("nothing") << QByteArray() << int(TMachineState::Down) << "";
        QTest::newRow("other address ignored")
            << QByteArray("10.0.0.50 dev br0 lladdr 02:00:00:00:00:99 REACHABLE\n") << int(TMachineState::Down) << "";
    }
    void fallbackProbeRead()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, state);
        QFETCH(QString, otherMac);
        const TProbeVerdict verdict =
            ParseFallbackProbe(output, QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        QCOMPARE(int(verdict.State), state);
        QCOMPARE(verdict.OtherMac, otherMac);
    }

    void probeLineRoundTrip_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("otherMac");
        QTest::addColumn<QString>("line");
        // The line consists of the state's word, how it was found and, for another machine, its
        // MAC, separated by tabs. A tab works as the separator because the description in the
        // middle may hold blanks.
        QTest::newRow("up") << int(TMachineState::Up) << "neighbour table"
                            << ""
                            << "up\tneighbour table";
        QTest::newRow("down") << int(TMachineState::Down) << "no answer"
                              << ""
                              << "down\tno answer";
        QTest::newRow("other") << int(TMachineState::OtherMachine) << "neighbour table"
                               << "02:00:00:00:00:99"
                               << "other\tneighbour table\t02:00:00:00:00:99";
        // The tab stays even though there is no description after it, so that the line still has
        // the form the parser looks for.
        QTest::newRow("unknown") << int(TMachineState::Unknown) << ""
                                 << ""
                                 << "unknown\t";
        // A stale entry, and loopback or the unspecified address.
        QTest::newRow("unsettled") << int(TMachineState::Unsettled) << "neighbour table"
                                   << ""
                                   << "unsettled\tneighbour table";
        QTest::newRow("no machine") << int(TMachineState::NoMachineAddress) << "not a machine's address"
                                    << ""
                                    << "no-machine\tnot a machine's address";
    }
    void probeLineRoundTrip()
    {
        QFETCH(int, state);
        QFETCH(QString, how);
        QFETCH(QString, otherMac);
        QFETCH(QString, line);
        // The line is checked as text before it is read back. Two errors that cancel each other
        // out would pass a mere round trip, but would break the exchange with a Rouzel on another
        // machine.
        QCOMPARE(ProbeLine(TProbeVerdict{TMachineState(state), how, otherMac}), line);
        const std::optional<TProbeVerdict> read = ParseProbeLine(line);
        QVERIFY(read);
        QCOMPARE(int(read->State), state);
        QCOMPARE(read->How, how);
        QCOMPARE(read->OtherMac, otherMac);
    }

    // The relay's answer is found by its form, wherever it is; what the relay
    // says stays one short line of text; "another machine" with the
    // favourite's own MAC is the favourite.
    void relayAnswerRead_data()
    {
        QTest::addColumn<QByteArray>("out");
        // The rows whose line does not say "up" come with exit code 2. That code belongs to an
        // answer, so it must not be taken for a command that failed.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("how");
        const QString mac = u"02:00:00:00:00:05"_s;
        QTest::newRow("answer") << QByteArray("up\tneighbour table\n") << 0 << mac << int(TMachineState::Up)
                                << "neighbour table";
        QTest::newRow("greeting first") << QByteArray("Welcome\nup\tneighbour table\n") << 0 << mac
                                        << int(TMachineState::Up) << "neighbour table";
        // The greeting has a tab just as an answer does, but its first word is no state, so the
        // search goes on to the last line.
        QTest::newRow("greeting with a tab") << QByteArray("Hello\tthere\r\nLast login: today\ndown\tno answer\n") << 2
                                             << mac << int(TMachineState::Down) << "no answer";
        // These are the lines of the fallback and not a ready verdict, so after the greeting the
        // neighbour line is the one that has to be found and understood.
        QTest::newRow("greeting, fallback")
            << QByteArray("Welcome\n10.0.0.5 dev br0 lladdr 02:00:00:00:00:05 REACHABLE\nrouzel-relay: neighbours\n")
            << 0 << mac << int(TMachineState::Up) << "neighbour table";
        QTest::newRow("other with our MAC") << QByteArray("other\tneighbour table\t02:00:00:00:00:05\n") << 2 << mac
                                            << int(TMachineState::Up) << "neighbour table";
        // The MAC comes back with hyphens. It must be compared by its value, since a comparison of
        // the texts would report the favourite as another machine.
        QTest::newRow("other with our MAC, other case")
            << QByteArray("other\tneighbour table\t02-00-00-00-00-05\n") << 2 << u"02:00:00:00:00:05"_s.toLower()
            << int(TMachineState::Up) << "neighbour table";
        QTest::newRow("another machine") << QByteArray("other\tneighbour table\t02:00:00:00:00:99\n") << 2 << mac
                                         << int(TMachineState::OtherMachine) << "neighbour table";
        // A control character becomes a blank, and several blanks in a row become one: the escape
        // before [31m leaves a single blank, and so does the deleted character between two blanks.
        // The angle brackets stay, as they are ordinary text at this point.
        QTest::newRow("control characters")
            << QByteArray("up\t<b>x</b>\x1b[31m \x7f y\n") << 0 << mac << int(TMachineState::Up) << "<b>x</b> [31m y";
        // Five million characters come back as 59 and an ellipsis, 60 in all, so a relay cannot
        // fill a window or a message with its answer.
        QTest::newRow("long how") << QByteArray("up\t" + QByteArray(5'000'000, 'x') + "\n") << 0 << mac
                                  << int(TMachineState::Up) << QString(QString(59, u'x') + u'…');
        QTest::newRow("unsettled") << QByteArray("unsettled\tneighbour table\n") << 2 << mac
                                   << int(TMachineState::Unsettled) << "neighbour table";
    }
    void relayAnswerRead()
    {
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(QString, mac);
        QFETCH(int, state);
        QFETCH(QString, how);
        TFakeRunner runner;
        runner.Answer = TRemoteResult{true, false, exitCode, out, QString()};
        runner.Answer.LoggedIn = true;
        const TProbeVerdict verdict = ProbeThroughRelay(runner, QStringLiteral("nas"), QStringLiteral("10.0.0.5"), mac);
        QCOMPARE(int(verdict.State), state);
        QCOMPARE(verdict.How, how);
        QVERIFY(verdict.Failure.isEmpty());
        // Once the reported MAC proves to be the favourite's own, it must be removed from the
        // verdict together with the state, or a reader of OtherMac would still see another
        // machine.
        if (verdict.State != TMachineState::OtherMachine)
            QVERIFY(verdict.OtherMac.isEmpty());
    }

    // Anything but an answer is the relay's failure, and says so.
    void relayGarbageIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("garbage") << QByteArray("Welcome\nsomething\n");
        QTest::newRow("nothing") << QByteArray();
        // The word is a known one, but "other" means nothing without a valid MAC to name the other
        // machine, so the line is no answer.
        QTest::newRow("other without a MAC") << QByteArray("other\tneighbour table\tnonsense\n");
        QTest::newRow("unknown word") << QByteArray("sideways\tneighbour table\n");
    }
    void relayGarbageIsAFailure()
    {
        QFETCH(QByteArray, out);
        auto runner = std::make_shared<TFakeRunner>();
        runner->Answer = TRemoteResult{true, false, 0, out, QString()};
        runner->Answer.LoggedIn = true;
        // No local probe is given, which is enough as long as each call names a relay.
        TRelayProbe probe(runner, nullptr);
        const TProbeVerdict verdict =
            probe.ProbeVia(QStringLiteral("nas"), QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        // TRelayProbe does not pass the exception on: it returns the Unknown state with the reason
        // in Failure. ProbeThroughRelay, which it uses for a relay, throws in the same case.
        QCOMPARE(verdict.State, TMachineState::Unknown);
        QCOMPARE(verdict.Failure, QStringLiteral("nas gave no answer that Rouzel can read"));
    }

    // Without a MAC, whatever machine answers is the one asked for.
    void withoutMacAnyMachineCounts()
    {
        const TProbeVerdict other{TMachineState::OtherMachine, QStringLiteral("neighbour table"),
                                  QStringLiteral("02:00:00:00:00:99")};
        // Without an expected MAC there is nothing to differ from, so the verdict becomes up. With
        // one, the same verdict stays as it was.
        QCOMPARE(ForMac(other, QString()).State, TMachineState::Up);
        QCOMPARE(ForMac(other, QStringLiteral("02:00:00:00:00:05")).State, TMachineState::OtherMachine);
        QCOMPARE(ParseFallbackProbe("10.0.0.5 dev br0 lladdr 02:00:00:00:00:99 REACHABLE\n", QStringLiteral("10.0.0.5"),
                                    QString())
                     .State,
                 TMachineState::Up);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("errors");
        // The three flags are given as words in one text, which the test turns back into fields by
        // looking for each of them.
        QTest::addColumn<QString>("run"); // what else happened: logged in, timed out, flooded
        QTest::addColumn<QString>("message");
        QTest::newRow("host key") << 255 << QByteArray() << "Host key verification failed." << QByteArray() << ""
                                  << "The host key of nas is unknown or has changed (Host key verification failed.). "
                                     "Connect once by hand with ssh to check it and accept it.";
        // This is the notice ssh prints when a known host shows a different key. Its last line is
        // the same as for an unknown host, so the difference can be told only from the whole error
        // text, which is also where the fingerprint in the message comes from.
        const QByteArray changed = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
                                   "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n"
                                   "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
                                   "IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\n"
                                   "Someone could be eavesdropping on you right now (man-in-the-middle attack)!\n"
                                   "It is also possible that a host key has just been changed.\n"
                                   "The fingerprint for the ED25519 key sent by the remote host is\n"
                                   "SHA256:Xq3o0Zb+Rz/9kQ1uYf3w2mD0aQ8u5tI0nB7cV4eP2sE.\n"
                                   "Please contact your system administrator.\n"
                                   "Host key for 10.81.0.2 has changed and you have requested strict checking.\n"
                                   "Host key verification failed.\n";
        // The reason is the same as in the first row, yet the advice is the opposite: that one
        // suggests connecting by hand to accept the key, which must not be said of a key that has
        // changed.
        QTest::newRow("changed host key")
            << 255 << QByteArray() << "Host key verification failed." << changed << ""
            << "The host key of nas has changed (Host key verification failed.). This may be an attack: someone may "
               "be posing as nas. Rouzel does not connect to it. Ask the owner of nas to read its key's fingerprint "
               "on the machine itself (ssh-keygen -lf on its host key) and compare it with the one it sent now, "
               "SHA256:Xq3o0Zb+Rz/9kQ1uYf3w2mD0aQ8u5tI0nB7cV4eP2sE.";
        QTest::newRow("refused key") << 255 << QByteArray() << "root@nas: Permission denied (publickey)."
                                     << QByteArray() << ""
                                     << "nas refused the login (root@nas: Permission denied (publickey).). Rouzel "
                                        "logs in with keys and the ssh agent only.";
        // ssh ends with 255 for its own failures. With no login seen, the message says that the
        // host could not be reached and quotes the reason.
        QTest::newRow("unreachable") << 255 << QByteArray()
                                     << "ssh: connect to host nas port 22: Network is unreachable" << QByteArray() << ""
                                     << "Could not reach nas through ssh: ssh: connect to host nas port 22: Network "
                                        "is unreachable";
        // The code is 255 as before, but the login had succeeded. The command may have had some
        // effect by then, so the message speaks of a lost connection and not of an unreachable
        // host.
        QTest::newRow("session cut") << 255 << QByteArray() << "Connection to nas closed by remote host."
                                     << QByteArray() << "logged in"
                                     << "The connection to nas was lost before the command finished: Connection to "
                                        "nas closed by remote host.";
        // This row and the next differ only in whether the login was seen, and that decides which
        // step the message blames for the time that ran out.
        QTest::newRow("login stalled") << -1 << QByteArray() << "" << QByteArray() << "timed out"
                                       << "The login to nas through ssh did not complete in time";
        QTest::newRow("command stalled") << -1 << QByteArray() << "" << QByteArray() << "logged in, timed out"
                                         << "The command on nas did not finish in time";
        QTest::newRow("flood") << -1 << QByteArray(100, 'y') << "" << QByteArray() << "logged in, flooded"
                               << "nas sent more than an answer can be through ssh; the command was ended";
        // Code 3 comes together with the line that the command prints when it finds no tool, and
        // so the message can name the tools it looked for.
        QTest::newRow("no sender") << 3 << QByteArray("rouzel-relay: no sender\n") << "" << QByteArray() << "logged in"
                                   << "nas has neither rouzel nor wakeonlan nor etherwake";
        QTest::newRow("sender failed") << 1 << QByteArray() << "rouzel: Network is unreachable." << QByteArray()
                                       << "logged in"
                                       << "The command on nas failed (exit 1): rouzel: Network is unreachable.";
    }
    void failureTexts()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, reason);
        QFETCH(QByteArray, errors);
        QFETCH(QString, run);
        QFETCH(QString, message);
        TFakeRunner runner;
        runner.Answer = TRemoteResult{true, run.contains(u"timed out"_s), exitCode, out, reason, errors};
        runner.Answer.LoggedIn = run.contains(u"logged in"_s);
        runner.Answer.Flooded = run.contains(u"flooded"_s);
        VERIFY_THROWS_MESSAGE(ERelayException, message,
                              WakeThroughRelay(runner, QStringLiteral("nas"),
                                               TRelayWake{QStringLiteral("00:11:22:33:44:55"), {}, {}, {}}));
        // A failed run is not repeated, so a refused login does not become several attempts.
        QCOMPARE(runner.Calls.size(), 1);
        QVERIFY(runner.Calls[0].Shared);
        // A probe and a shutdown name the same failure.
        VERIFY_THROWS_MESSAGE(ERelayException, message,
                              ProbeThroughRelay(runner, QStringLiteral("nas"), QStringLiteral("10.0.0.5"),
                                                QStringLiteral("02:00:00:00:00:05")));
        // Code 3 and its line come from the script that looks for a sender. A shutdown runs the
        // command it was given, without that search, so the row says nothing about it.
        if (exitCode != 3)
            VERIFY_THROWS_MESSAGE(ERelayException, message,
                                  ShutDownThrough(runner, QStringLiteral("nas"), QStringLiteral("poweroff")));
    }

    // A machine that powers off may take the connection with it once the
    // command is through; one cut off before its command ended did not shut down.
    void shutdownNeedsTheCommandsEnd_data()
    {
        QTest::addColumn<int>("exitCode");
        // The exit code is that of the ssh client, while this one is the command's own as reported
        // from the other side; -1 means that its end was never reported. A client's 255 by itself
        // cannot tell a finished shutdown from one cut short.
        QTest::addColumn<int>("commandExit");
        QTest::addColumn<bool>("done");
        QTest::newRow("ended well") << 0 << 0 << true;
        // The command reported success before the connection broke, as happens when the machine
        // goes down quickly. The client's 255 must not turn that into an error.
        QTest::newRow("ended well, then the connection went") << 255 << 0 << true;
        QTest::newRow("cut off mid-command") << 255 << -1 << false;
        QTest::newRow("failed, then the connection went") << 255 << 1 << false;
        QTest::newRow("failed") << 1 << 1 << false;
    }
    void shutdownNeedsTheCommandsEnd()
    {
        QFETCH(int, exitCode);
        QFETCH(int, commandExit);
        QFETCH(bool, done);
        TFakeRunner runner;
        runner.Answer =
            TRemoteResult{true, false, exitCode, {}, QStringLiteral("Connection to box closed by remote host.")};
        runner.Answer.LoggedIn = true;
        runner.Answer.CommandExit = commandExit;
        if (done)
            ShutDownThrough(runner, QStringLiteral("box"), QStringLiteral("systemctl poweroff"));
        else
            QVERIFY_THROWS_EXCEPTION(
                ERelayException, ShutDownThrough(runner, QStringLiteral("box"), QStringLiteral("systemctl poweroff")));
        // A shutdown gets a connection of its own and does not join the shared one that wakes and
        // probes use. A shared connection that outlived the command would be left pointing at a
        // machine that is off.
        QVERIFY(!runner.Calls[0].Shared);
        QVERIFY(runner.Calls[0].Input.isEmpty());
    }

    // The real runner against a stand-in client that records what it was given.
    void sshRunnerArguments()
    {
        // The blank in the name makes the quoting matter: unquoted, the command line would start a
        // program called "fake".
        const QString client = FDir.filePath(QStringLiteral("fake ssh"));
        const QString log = FDir.filePath(QStringLiteral("args.log"));
        // The arguments are stored with a NUL after each, since the remote script is an argument
        // that may hold newlines of its own. The error output has two lines, an escape sequence
        // and a carriage return, to show which line becomes the reason and how it is cleaned.
        MakeExecutable(client, "#!/bin/sh\nprintf '%s\\0' \"$@\" >\"$LOG\"\n"
                               "printf 'first\\nssh: bad \\033[31mthing\\r\\n' >&2\nexit 255\n");
        const QString runtime = FDir.filePath(QStringLiteral("run"));
        const QString home = FDir.filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("LOG", log.toUtf8());
        // The user's own shell line: quotes, ~ and variables as sh takes them.
        qputenv("HOME", home.toUtf8());
        // This is a line for the shell and not a bare path: the quotes must go, and ~ and $HOME
        // must be replaced, before the client sees its arguments. HOME is set to a known folder
        // above, so that the results can be predicted.
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8() + " -F '/my config' -F ~/cfg -o \"Home=$HOME\"");

        TSshRunner runner;
        const TRemoteResult result = runner.Run(QStringLiteral("root@nas"), QStringLiteral("echo 'a b'"), true, {});
        QVERIFY(result.Started);
        QCOMPARE(result.ExitCode, 255);
        // The client never ran the remote script, so nothing reported a login, although the
        // program itself started.
        QVERIFY(!result.LoggedIn);
        // The reason is the last line of the error output, without its control characters.
        QCOMPARE(result.Reason, QStringLiteral("ssh: bad [31mthing"));
        const QString control = runtime + QStringLiteral("/rouzel-ssh");
        // The user's options come before Rouzel's. For most options ssh keeps the first value it
        // is given, so the user's choice wins. BatchMode keeps ssh from asking for a password that
        // no one is there to type, and the "--" ends the options before the destination.
        QCOMPARE(QString::fromUtf8(ReadFile(log)).split(QChar(0), Qt::SkipEmptyParts),
                 (QStringList{u"-F"_s, u"/my config"_s, u"-F"_s, home + u"/cfg"_s, u"-o"_s, u"Home="_s + home, u"-o"_s,
                              u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=10"_s, u"-o"_s, u"ControlMaster=auto"_s,
                              u"-o"_s, u"ControlPath="_s + control + u"/%C"_s, u"-o"_s, u"ControlPersist=60"_s, u"--"_s,
                              u"root@nas"_s, TSshRunner::RemoteScript(u"echo 'a b'"_s, false)}));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(control).constData(), &info), 0);
        // Only the owner may enter the folder. Whoever can reach a master's socket can run
        // commands over the connection that is already logged in.
        QCOMPARE(info.st_mode & 0777, 0700u);

        // A folder others may enter is not used for sockets.
        ::chmod(QFile::encodeName(control).constData(), 0755);
        // The folder exists and belongs to this user, but its mode of 0755 is enough to rule it
        // out.
        QVERIFY(TSshRunner::ControlDirectory().isEmpty());
        // Without a folder for the socket, sharing is left out altogether, although the call asks
        // for it. The run then makes a connection of its own instead of failing.
        QVERIFY(!runner.Arguments(QStringLiteral("nas"), QString(), true).join(u' ').contains(u"Control"_s));
        ::chmod(QFile::encodeName(control).constData(), 0700);

        // A hostile destination never reaches the client.
        QFile::remove(log);
        // The log was removed just before, so its absence afterwards proves that the client was
        // not started at all. The refusal is an ordinary result with Started false, not an
        // exception.
        const TRemoteResult refused = runner.Run(QStringLiteral("-oProxyCommand=id"), QStringLiteral("id"), false, {});
        QVERIFY(!refused.Started);
        QVERIFY(!QFile::exists(log));
        qunsetenv("ROUZEL_SSH_COMMAND");
        QCOMPARE(TSshRunner::ClientCommand(), QStringList{u"ssh"_s});
    }

    // ssh's master socket is the folder, '/', the 40 characters of %C and,
    // while it starts, a suffix of 17: all of it within a socket's 107 bytes.
    void controlPathFitsASocket_data()
    {
        QTest::addColumn<int>("length");
        // The longest runtime folder that fits: 38 characters and the 11 of "/rouzel-ssh" make 49,
        // and 49 + 1 + 40 + 17 is exactly 107. Two more, as in the next row, give 109.
        QTest::newRow("38") << 38;
        QTest::newRow("40") << 40;
        QTest::newRow("long") << 90;
    }
    void controlPathFitsASocket()
    {
        QFETCH(int, length);
        QString runtime = FDir.filePath(QStringLiteral("r"));
        // Fills the path up to the wanted length. qMax keeps the count from going negative when
        // the temporary folder's path is already longer, and in that case the row is skipped.
        runtime += QString(qMax<qsizetype>(0, length - runtime.size()), u'x');
        if (runtime.size() != length)
            QSKIP("the temporary folder's own path is longer");
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        const QString dir = TSshRunner::ControlDirectory();
        // Sharing goes on in a folder of ours, the runtime folder's when it fits.
        QVERIFY(!dir.isEmpty());
        QVERIFY2(dir.size() + 1 + 40 + 17 <= 107, qPrintable(dir));
        // Up to 38 characters the socket folder lies in the runtime folder. Beyond that another
        // place must be found, and the checks above hold for it just the same.
        QCOMPARE(dir.startsWith(runtime), length <= 38);
        QCOMPARE(QFileInfo(dir).isDir(), true);
        qunsetenv("XDG_RUNTIME_DIR");
    }

    // The real runner, its client running the remote command here as sshd
    // would (a session of its own, the client's input as the command's).
    void runnerBoundsEachRun_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("mode");   // how the stand-in client behaves
        QTest::addColumn<QString>("expect"); // logged in, timed out, flooded
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("commandExit");
        QTest::addColumn<int>("shutdown"); // -1: not tried, 0: refused, 1: done
        // The shell writes down its own process id and then becomes the command by exec, which
        // keeps the id. The file therefore names the very process that must be gone after the run.
        const QString recorded = u"sh -c 'echo $$ >\"$PIDS\"; exec %1'"_s;
        // The remote command's own code, 3, is passed on as both the client's and the command's.
        // As a shutdown it counts as refused, because the command did not succeed.
        QTest::newRow("answer") << u"echo hi; exit 3"_s << QByteArray() << u""_s << u"logged in"_s << QByteArray("hi\n")
                                << 3 << 3 << 0;
        QTest::newRow("greeting") << u"echo hi"_s << QByteArray() << u"greet"_s << u"logged in"_s
                                  << QByteArray("Welcome\nhi\n") << 0 << 0 << 1;
        // The second read must meet the end of input and print "end". That shows that the command
        // gets the password as one line and then nothing more, instead of waiting for input that
        // never comes.
        QTest::newRow("input") << u"IFS= read -r x; echo \"got $x\"; read -r y || echo end"_s
                               << QByteArray("01:02:03:04:05:06") << u""_s << u"logged in"_s
                               << QByteArray("got 01:02:03:04:05:06\nend\n") << 0 << 0 << -1;
        // The command prints without end, so only the size limit can stop it before the time limit
        // does. A run that the runner ends itself has -1 for both codes.
        QTest::newRow("flood") << recorded.arg(u"yes"_s) << QByteArray() << u""_s << u"logged in, flooded"_s
                               << QByteArray() << -1 << -1 << 0;
        // The same flood on the error channel, which has a limit of its own. A runner that watched
        // only the standard output would let this one run until its time was up.
        QTest::newRow("error flood") << recorded.arg(u"yes >&2"_s) << QByteArray() << u""_s << u"logged in, flooded"_s
                                     << QByteArray() << -1 << -1 << -1;
        QTest::newRow("command stalls") << recorded.arg(u"sleep 30"_s) << QByteArray() << u""_s
                                        << u"logged in, timed out"_s << QByteArray() << -1 << -1 << 0;
        // A relay's PATH may hold no tools at all.
        QTest::newRow("builtins only") << u"echo hi"_s << QByteArray() << u"bare"_s << u"logged in"_s
                                       << QByteArray("hi\n") << 0 << 0 << 1;
        // The client sleeps and never starts the remote script. The login is not seen, so the
        // limit for logging in applies and not the one for the command.
        QTest::newRow("login stalls") << u"echo hi"_s << QByteArray() << u"stall"_s << u"timed out"_s << QByteArray()
                                      << -1 << -1 << 0;
        // The client reports 255 while the command has not ended, so its own code stays at -1 and
        // the shutdown is refused.
        QTest::newRow("session cut mid-command") << recorded.arg(u"sleep 30"_s) << QByteArray() << u"cut"_s
                                                 << u"logged in"_s << QByteArray() << 255 << -1 << 0;
        // The output is complete and the command's code is 0, and only then does the client fail.
        // For a shutdown that counts as done.
        QTest::newRow("closed after the command")
            << u"echo bye"_s << QByteArray() << u"close"_s << u"logged in"_s << QByteArray("bye\n") << 255 << 0 << 1;
    }
    void runnerBoundsEachRun()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, input);
        QFETCH(QString, mode);
        QFETCH(QString, expect);
        QFETCH(QByteArray, out);
        QFETCH(int, exitCode);
        QFETCH(int, commandExit);
        QFETCH(int, shutdown);
        const QString client = FDir.filePath(QStringLiteral("local-ssh"));
        // The loop leaves the last argument, which is the remote script, in a variable. setsid
        // runs it in a session of its own, as sshd does, so killing the client's process group
        // does not reach the command; it has to end by other means. The modes replace this plain
        // run with a greeting, a stall or a cut connection.
        MakeExecutable(client, "#!/bin/sh\n"
                               "for last; do :; done\n"
                               "printf '%s\\0' \"$@\" >\"$LOG\"\n"
                               "case \"$MODE\" in\n"
                               "stall) exec sleep 30 ;;\n"
                               "greet) echo Welcome ;;\n"
                               "bare) PATH=/nonexistent exec /usr/bin/setsid /bin/sh -c \"$last\" ;;\n"
                               "cut) exec 4<&0; setsid sh -c \"$last\" <&4 & sleep 0.5; kill -9 $!\n"
                               "     echo 'Connection to nas closed by remote host.' >&2; exit 255 ;;\n"
                               "close) setsid sh -c \"$last\"; echo 'Connection to nas closed by remote host.' >&2\n"
                               "     exit 255 ;;\n"
                               "esac\n"
                               "exec setsid sh -c \"$last\"\n");
        const QString log = FDir.filePath(QStringLiteral("local.log"));
        const QString pids = FDir.filePath(QStringLiteral("pids"));
        // A file left by the row before would make the checks below look at a process that this
        // row never started.
        QFile::remove(pids);
        qputenv("LOG", log.toUtf8());
        qputenv("PIDS", pids.toUtf8());
        qputenv("MODE", mode.toUtf8());
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());
        TSshRunner runner;
        // One second for each step, far less than the 30 seconds that the stalling commands sleep,
        // so a run that waited for them would show in the time taken.
        runner.LoginLimitMs = 1000;
        runner.CommandLimitMs = 1000;
        QElapsedTimer clock;
        clock.start();
        const TRemoteResult result = runner.Run(QStringLiteral("nas"), command, false, input);
        const qint64 took = clock.elapsed();
        QVERIFY(result.Started);
        QCOMPARE(result.LoggedIn, expect.contains(u"logged in"_s));
        QCOMPARE(result.TimedOut, expect.contains(u"timed out"_s));
        QCOMPARE(result.Flooded, expect.contains(u"flooded"_s));
        // How much of a flood was read before the limit took effect varies, so only the limits
        // below are checked for it.
        if (!result.Flooded)
            QCOMPARE(result.Out, out);
        QVERIFY(result.Out.size() <= TSshRunner::OutputLimit);
        QVERIFY(result.Errors.size() <= TSshRunner::ErrorLimit);
        QCOMPARE(result.ExitCode, exitCode);
        QCOMPARE(result.CommandExit, commandExit);
        // Each step within its limit: no run waits for the command's own end.
        QVERIFY2(took < 10000, QByteArray::number(took).constData());
        // What was left running on the other side ended with the run.
        if (QFile::exists(pids)) {
            // The process may take a moment to end after the run has returned, so it is polled for
            // up to five seconds. Ending the client alone would leave the command running on the
            // relay.
            const QByteArray pid = ReadFile(pids);
            QVERIFY2(Eventually([&] { return !Running(pid); }, 5000), pid.constData());
        }
        // A secret input is nowhere in the client's arguments.
        if (!input.isEmpty())
            QVERIFY(!ReadFile(log).contains(input));
        // The same command is run again as a shutdown, so that its outcome is judged from a real
        // result and not from one made up by hand.
        if (shutdown >= 0) {
            bool done = true;
            try {
                ShutDownThrough(runner, QStringLiteral("nas"), command);
            } catch (const ERelayException&) {
                done = false;
            }
            // ShutDownThrough returns nothing and reports failure only by its exception, so the
            // flag records which of the two happened.
            QCOMPARE(done, shutdown == 1);
            if (QFile::exists(pids))
                QVERIFY(Eventually([&] { return !Running(ReadFile(pids)); }, 5000));
        }
        qunsetenv("ROUZEL_SSH_COMMAND");
        qunsetenv("MODE");
    }

    // A wait cancels what still runs: the runs end at once, as cancelled.
    void runnerCancels()
    {
        const QString client = FDir.filePath(QStringLiteral("cancel-ssh"));
        MakeExecutable(client, "#!/bin/sh\nfor last; do :; done\nexec setsid sh -c \"$last\"\n");
        const QString pids = FDir.filePath(QStringLiteral("cancel-pids"));
        QFile::remove(pids);
        qputenv("PIDS", pids.toUtf8());
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());
        auto runner = std::make_shared<TSshRunner>();
        // The probe holds the same runner as the thread below, and it is through the probe that
        // the cancel has to reach that runner.
        TRelayProbe probe(runner, nullptr);
        TProbeVerdict verdict;
        QElapsedTimer clock;
        clock.start();
        // The run blocks, so it needs a thread of its own. The verdict is written there and read
        // only after the join, which is why it needs no lock.
        std::thread run([&] {
            verdict = TProbeVerdict{};
            const TRemoteResult result = runner->Run(
                QStringLiteral("nas"), QStringLiteral("sh -c 'echo $$ >\"$PIDS\"; exec sleep 30'"), true, {});
            verdict.Failure = RemoteFailureText(QStringLiteral("nas"), result);
        });
        // The file appears once the remote command runs. Cancelling earlier could hit the login
        // instead, and the message expected below is the one for a command.
        QVERIFY(Eventually([&] { return QFile::exists(pids); }, 5000));
        probe.Cancel();
        run.join();
        qunsetenv("ROUZEL_SSH_COMMAND");
        QVERIFY2(clock.elapsed() < 10000, QByteArray::number(clock.elapsed()).constData());
        // A cancelled run is named as such. It must not look like a timeout or a lost connection,
        // since nothing went wrong at the relay.
        QCOMPARE(verdict.Failure, QStringLiteral("The command on nas was cancelled"));
        QVERIFY(Eventually([&] { return !Running(ReadFile(pids)); }, 5000));
        // A run begun after the cancel runs as any other.
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());
        // Cancelling ends the runs of that moment and does not stay set, so the same runner can be
        // used for the next wait.
        QCOMPARE(runner->Run(QStringLiteral("nas"), QStringLiteral("echo x"), false, {}).Out, QByteArray("x\n"));
        qunsetenv("ROUZEL_SSH_COMMAND");
    }

    // sshd refuses sessions past its MaxSessions, and ssh then logs in again
    // for each refused one.
    void sharedRunsStayBelowMaxSessions()
    {
        const QString client = FDir.filePath(QStringLiteral("counting-ssh"));
        const QString live = FDir.filePath(QStringLiteral("live"));
        const QString log = FDir.filePath(QStringLiteral("counts.log"));
        QDir().mkpath(live);
        // Each client puts a file named after its process into a folder, writes down how many
        // files are there, and takes its own away after a pause. The pause makes clients that run
        // side by side overlap, so the highest number in the log shows how many there were at
        // once.
        WriteFile(client, "#!/bin/sh\ntouch \"$LIVE/$$\"\nls \"$LIVE\" | wc -l >>\"$LOG\"\nsleep 0.3\n"
                          "rm \"$LIVE/$$\"\nfor last; do :; done\nexec setsid sh -c \"$last\"\n");
        QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString runtime = FDir.filePath(QStringLiteral("run-max"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("LIVE", live.toUtf8());
        qputenv("LOG", log.toUtf8());
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());

        // Twenty threads with a runner each: the limit has to hold for the whole process, because
        // the connection they share is the same one. A count kept inside each runner would let all
        // twenty through.
        std::vector<std::thread> runs;
        std::atomic<int> succeeded{0};
        for (int i = 0; i < 20; ++i)
            runs.emplace_back([&succeeded] {
                TSshRunner runner;
                if (runner.Run(QStringLiteral("max@nas"), QStringLiteral("true"), true, {}).ExitCode == 0)
                    ++succeeded;
            });
        for (std::thread& run : runs)
            run.join();
        qunsetenv("ROUZEL_SSH_COMMAND");
        // Runs above the limit have to wait their turn and then succeed; being turned away would
        // lower this number.
        QCOMPARE(succeeded.load(), 20);
        int most = 0;
        // wc may put blanks before its number and the log ends in a newline, so lines are trimmed
        // and empty ones left out.
        for (const QByteArray& line : ReadFile(log).split('\n'))
            if (!line.trimmed().isEmpty())
                most = qMax(most, line.trimmed().toInt());
        QVERIFY2(most <= TSshRunner::MaxSharedSessions, QByteArray::number(most).constData());
        // They did share: more than one ran at a time once the first was through.
        QVERIFY2(most > 1, QByteArray::number(most).constData());
    }

    void sessionWakesThroughRelay()
    {
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\nport=9\n");
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Far]\nMAC=00:11:22:33:44:55\nRelay=nas\nPassword=01:02:03:04:05:06\nPort=7\n"
                  "[Near]\nMAC=00:11:22:33:44:66\nShutdown=admin@near\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        auto runner = std::make_shared<TFakeRunner>();
        // The runner has to be replaced before Startup, which already sends the wake for -fav and
        // would otherwise start a real ssh.
        session.SetRemoteRunner(runner);
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"Far"_s}));
        QCOMPARE(runner->Calls.size(), 1);
        QCOMPARE(runner->Calls[0].Destination, QStringLiteral("nas"));
        // The expected command is built by the same function, so this checks the values handed to
        // it: the favourite's own port 7 and not the 9 of the settings, and no host, since the
        // favourite has none of its own.
        QCOMPARE(runner->Calls[0].Command, RemoteWakeCommand(TRelayWake{QStringLiteral("00:11:22:33:44:55"), QString(),
                                                                        7, QStringLiteral("01:02:03:04:05:06")}));
        // The password goes as input, never in the command line.
        QCOMPARE(runner->Calls[0].Input, QByteArray("01:02:03:04:05:06"));
        QVERIFY(!runner->Calls[0].Command.contains(u"01:02:03:04:05:06"_s));
        QCOMPARE(view.Status, QStringLiteral("Packet sent to 00:11:22:33:44:55 through nas"));
        QVERIFY(session.SendErrors().isEmpty());

        runner->Answer = TRemoteResult{true, false, 255, {}, QStringLiteral("ssh: connect to host nas port 22: boom")};
        // WakeUp reports a relay's failure by returning false, with the text in the status line
        // and in SendErrors, and throws nothing.
        QVERIFY(!session.WakeUp(QStringLiteral("00:11:22:33:44:55"), &(*session.Favourites())[0]));
        QCOMPARE(view.Status,
                 QStringLiteral("Could not reach nas through ssh: ssh: connect to host nas port 22: boom"));
        QCOMPARE(session.SendErrors().size(), 1);

        // Shutting down runs the default command at the favourite's own destination, unshared.
        runner->Answer = TRemoteResult{true, false, 0, {}, {}};
        // The second favourite has a shutdown destination and no relay, so the command goes
        // straight to that machine.
        QVERIFY(session.ShutDown((*session.Favourites())[1]));
        QCOMPARE(runner->Calls.back().Destination, QStringLiteral("admin@near"));
        QCOMPARE(runner->Calls.back().Command, QStringLiteral("systemctl poweroff"));
        QVERIFY(!runner->Calls.back().Shared);
        // Far does have a relay, but that is no replacement for a shutdown destination: the
        // command would otherwise run on the relay and turn off the wrong machine.
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException,
                              u"Far has no shutdown destination: set one in the favourite's dialog."_s,
                              session.ShutDown((*session.Favourites())[0]));
    }

    void shutdownSwitchWakesNothing()
    {
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\nport=9\n");
        // SendOnStart would wake this favourite on an ordinary start, through nas. The single
        // recorded call goes to box, so with -shutdown that wake was left out.
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Box]\nMAC=00:11:22:33:44:55\nSendOnStart=1\nRelay=nas\nShutdown=box\n"
                  "ShutdownCommand=systemctl suspend\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        auto runner = std::make_shared<TFakeRunner>();
        session.SetRemoteRunner(runner);
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-shutdown"_s, u"-fav"_s, u"box"_s}));
        QCOMPARE(runner->Calls.size(), 1);
        QCOMPARE(runner->Calls[0].Destination, QStringLiteral("box"));
        QCOMPARE(runner->Calls[0].Command, QStringLiteral("systemctl suspend"));
        QCOMPARE(view.Status, QStringLiteral("Box is shutting down"));
    }

    void relayProbeRoutes()
    {
        // Stands for the probe made from this machine. It answers down, while the relay below
        // answers up, so the state alone shows which way a call went.
        class TLocal final : public IMachineProbe
        {
        public:
            int Calls = 0;
            TProbeVerdict Probe(const QString&, const QString&) override
            {
                ++Calls;
                return {TMachineState::Down, QStringLiteral("no answer"), QString()};
            }
        };
        auto runner = std::make_shared<TFakeRunner>();
        auto local = std::make_shared<TLocal>();
        TRelayProbe probe(runner, local);
        runner->Answer = TRemoteResult{true, false, 0, QByteArray("up\tneighbour table\n"), QString()};
        QCOMPARE(probe.ProbeVia(QStringLiteral("nas"), QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"))
                     .State,
                 TMachineState::Up);
        QCOMPARE(local->Calls, 0);
        QVERIFY(runner->Calls[0].Shared);
        // An empty relay name means a direct probe, and the runner is not asked.
        QCOMPARE(probe.ProbeVia(QString(), QStringLiteral("10.0.0.5"), QString()).State, TMachineState::Down);
        QCOMPARE(local->Calls, 1);
        runner->Answer = TRemoteResult{true, false, 255, {}, QStringLiteral("Permission denied (publickey).")};
        const TProbeVerdict failed =
            probe.ProbeVia(QStringLiteral("nas"), QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        // A failed login says nothing about the machine behind the relay, so the state is unknown
        // and not down, and the description carries the relay's reason.
        QCOMPARE(failed.State, TMachineState::Unknown);
        QVERIFY(failed.How.contains(QStringLiteral("refused the login")));
    }

    // A wait names what went wrong at the relay rather than blaming the machine.
    void waitNamesTheRelaysFailure()
    {
        class TReport final : public IWaitReport
        {
        public:
            QStringList Messages;
            void Message(const QString& aText) override { Messages.append(aText); }
        };
        const QString client = FDir.filePath(QStringLiteral("garbage-ssh"));
        // Whatever it is asked, this client prints the same lines and ends with 0. The run itself
        // therefore succeeds, and only the lack of a readable answer can be the failure.
        MakeExecutable(client, "#!/bin/sh\nprintf 'Welcome\\nrouzel-relay: ready\\nnonsense\\n'\n");
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\nport=9\n");
        WriteFile(FDir.filePath(QStringLiteral("Favourites.ini")),
                  "[Far]\nMAC=02:00:00:00:00:05\nAddress=10.0.0.5\nRelay=nas\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        // The limit of 0 keeps the wait short. The same parameters go to Startup and to the wait,
        // which works out from them which favourites were woken.
        const TStartPara params(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"Far"_s, u"-wait"_s, u"0"_s});
        session.Startup(params);
        TReport report;
        const int code = WaitForWokenFavourites(session, params, report);
        qunsetenv("ROUZEL_SSH_COMMAND");
        // The message blames the relay by name, and the exit code is still that of a wait that did
        // not see its machine come up.
        QCOMPARE(code, 2);
        QCOMPARE(report.Messages, QStringList{u"Far could not be probed: nas gave no answer that Rouzel can read"_s});
    }

    // No machine is at these addresses, and -probe says so rather than fail;
    // the state of a stale entry has its word too.
    void probeOfNoMachineAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("loopback v6") << "::1";
        QTest::newRow("localhost") << "localhost";
        QTest::newRow("unspecified") << "0.0.0.0";
    }
    void probeOfNoMachineAddress()
    {
        QFETCH(QString, address);
        // These addresses lead to this computer or to none, so an answer from them would not prove
        // that a woken machine is up. The code is 2 with a MAC and without one.
        QCOMPARE(RunProbeCommand(TStartPara(QStringList{u"rouzel"_s, u"-probe"_s, address})), 2);
        QCOMPARE(RunProbeCommand(TStartPara(QStringList{u"rouzel"_s, u"-probe"_s, address, u"02:00:00:00:00:05"_s})),
                 2);
    }

    void commandLineSwitches()
    {
        const TStartPara params(QStringList{u"rouzel"_s, u"-mac"_s, u"00:11:22:33:44:55"_s, u"-host"_s, u"10.0.0.255"_s,
                                            u"-port"_s, u"7"_s, u"-password"_s, u"01:02:03:04"_s});
        QCOMPARE(params.Host(), QStringLiteral("10.0.0.255"));
        QCOMPARE(params.Port(), QStringLiteral("7"));
        QCOMPARE(params.Password(), QStringLiteral("01:02:03:04"));
        QVERIFY(!params.Shutdown());
        const TStartPara probe(QStringList{u"rouzel"_s, u"-probe"_s, u"10.0.0.5"_s, u"02:00:00:00:00:05"_s});
        QVERIFY(probe.Probe());
        QCOMPARE(probe.ProbeAddress(), QStringLiteral("10.0.0.5"));
        QCOMPARE(probe.ProbeMac(), QStringLiteral("02:00:00:00:00:05"));
        // The word after the address is a switch and must not be taken for the optional MAC.
        const TStartPara bare(QStringList{u"rouzel"_s, u"-probe"_s, u"10.0.0.5"_s, u"-silent"_s});
        QVERIFY(bare.ProbeMac().isEmpty());
        QVERIFY(TStartPara(QStringList{u"rouzel"_s, u"-shutdown"_s, u"-fav"_s, u"x"_s}).Shutdown());
        // A switch that was not given yields a null string, which a caller can tell from one given
        // with an empty value.
        QVERIFY(TStartPara(QStringList{u"rouzel"_s}).Host().isNull());
    }

    // Several machines through one relay: one command, one answer line each.
    void probeAnswersRead_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("states");
        QByteArray flood;
        for (int i = 0; i < 1000; ++i)
            flood += "10.0.0.2\tup\tTCP\n";
        // The first and third machine have the same address. Lines for it are dealt out in the
        // order they come, so the first goes to machine 1 and the second to machine 3.
        QTest::newRow("in order") << QByteArray("10.0.0.1\tup\tneighbour table\n10.0.0.2\tdown\tno answer\n"
                                                "10.0.0.1\tdown\tno answer\n")
                                  << "up down down";
        QTest::newRow("any order, after a greeting")
            << QByteArray("Welcome\n10.0.0.2\tup\tTCP\n10.0.0.1\tdown\tx\n10.0.0.1\tup\tx\n") << "down up up";
        QTest::newRow("some unanswered") << QByteArray("10.0.0.2\tup\tTCP\n") << "- up -";
        QTest::newRow("malformed lines count for nothing")
            << QByteArray("10.0.0.1\tawake\tx\n\tup\tx\n10.0.0.2\tother\tx\tnot-a-mac\n10.0.0.2 up x\n10.0.0.1\n"
                          "10.0.0.1\tup\n")
            << "- - -";
        // An answer in the form for one machine has no address, so with several machines it cannot
        // be told whose it is.
        QTest::newRow("the single form") << QByteArray("up\tneighbour table\n") << "- - -";
        QTest::newRow("a machine not asked for") << QByteArray("10.0.0.9\tup\tx\n") << "- - -";
        // Both lines report the MAC ending in 03. That is not machine 1's, so it sees another
        // machine there, while it is machine 3's own, so machine 3 is up.
        QTest::newRow("another machine, told by its MAC")
            << QByteArray("10.0.0.1\tother\tneighbour table\t02:00:00:00:00:03\n"
                          "10.0.0.1\tother\tneighbour table\t02:00:00:00:00:03\n")
            << "other - up";
        QTest::newRow("a flood of answers takes no other's place") << flood + "10.0.0.1\tdown\tx\n"
                                                                   << "down up -";
        // Without a Rouzel on the relay, each machine gets a part of its own that begins with its
        // number, counted from 1, and ends with the neighbours line. Machine 1's part is complete
        // but empty, which means down; machine 3 has no part, which means no answer.
        QTest::newRow("fallback parts") << QByteArray("rouzel-relay: machine 2\n"
                                                      "10.0.0.2 dev br0 lladdr 02:00:00:00:00:02 REACHABLE\n"
                                                      "rouzel-relay: neighbours\n"
                                                      "rouzel-relay: machine 1\nrouzel-relay: neighbours\n")
                                        << "down up -";
        // Three machines were asked for, so 0 and 4 lie outside the range and x is no number. The
        // last two parts lack their closing line; such a part may have been cut off, so its echo
        // does not count.
        QTest::newRow("fallback parts of no machine, or unfinished")
            << QByteArray("rouzel-relay: machine 0\nrouzel-relay: echo\nrouzel-relay: neighbours\n"
                          "rouzel-relay: machine 4\nrouzel-relay: echo\nrouzel-relay: neighbours\n"
                          "rouzel-relay: machine x\nrouzel-relay: echo\nrouzel-relay: neighbours\n"
                          "rouzel-relay: machine 1\nrouzel-relay: echo\n"
                          "rouzel-relay: machine 3\nrouzel-relay: echo\n")
            << "- - -";
        QTest::newRow("a fallback part twice: the first counts")
            << QByteArray("rouzel-relay: machine 2\nrouzel-relay: echo\nrouzel-relay: neighbours\n"
                          "rouzel-relay: machine 2\n10.0.0.2 dev br0 FAILED\nrouzel-relay: neighbours\n")
            << "- up -";
    }
    void probeAnswersRead()
    {
        QFETCH(QByteArray, output);
        const QList<TProbeTarget> machines{{u"10.0.0.1"_s, u"02:00:00:00:00:01"_s},
                                           {u"10.0.0.2"_s, u"02:00:00:00:00:02"_s},
                                           {u"10.0.0.1"_s, u"02:00:00:00:00:03"_s}};
        const QList<std::optional<TProbeVerdict>> verdicts = ParseProbeAnswers(output, machines);
        QCOMPARE(verdicts.size(), machines.size());
        QStringList states;
        // Only the word for the state is kept, taken from the line that ProbeLine writes. A hyphen
        // stands for a machine without an answer, which is not the same as one that is down.
        for (const std::optional<TProbeVerdict>& verdict : verdicts)
            states.append(verdict ? ProbeLine(*verdict).section(u'\t', 0, 0) : u"-"_s);
        QTEST(states.join(u' '), "states");
    }

    void batchedProbeCommand()
    {
        QTemporaryDir bin;
        // A ping that is answered only by 10.0.0.2, and an ip whose table knows 10.0.0.1.
        MakeExecutable(bin.filePath(u"ping"_s), "#!/bin/sh\n[ \"$5\" = 10.0.0.2 ]\n");
        MakeExecutable(bin.filePath(u"ip"_s), "#!/bin/sh\n[ \"$4\" = 10.0.0.1 ] && "
                                              "echo \"$4 dev eth0 lladdr 02:00:00:00:00:01 REACHABLE\"\nexit 0\n");
        const QList<TProbeTarget> machines{{u"10.0.0.1"_s, u"02:00:00:00:00:01"_s},
                                           {u"10.0.0.2"_s, QString()},
                                           {u"10.0.0.1"_s, u"02:00:00:00:00:03"_s}};
        const auto [out, code] = RunShell(RemoteProbeCommand(machines), bin.path());
        QCOMPARE(code, 0);
        const QList<std::optional<TProbeVerdict>> verdicts = ParseProbeAnswers(out, machines);
        QVERIFY2(verdicts[0] && verdicts[1] && verdicts[2], out.constData());
        QCOMPARE(verdicts[0]->State, TMachineState::Up);
        QCOMPARE(verdicts[1]->State, TMachineState::Up);
        // Same address and same neighbour line as the first machine, but another MAC is expected,
        // so the verdict differs.
        QCOMPARE(verdicts[2]->State, TMachineState::OtherMachine);

        AddTool(bin.path(), u"rouzel"_s);
        // Addresses and MACs follow one another in a single list. The second machine has no MAC,
        // so its address is followed directly by the next one, and a reader has to tell the two
        // kinds apart by their form.
        QCOMPARE(RunShell(RemoteProbeCommand(machines), bin.path()).first,
                 QByteArray("rouzel\n-probe\n10.0.0.1\n02:00:00:00:00:01\n10.0.0.2\n10.0.0.1\n02:00:00:00:00:03\n"));
        // Each value is checked, as for one machine.
        QVERIFY(RaisedException<ERelayException>([] {
            // The bad value is in the second machine, so checking only the first would not be
            // enough. Nothing is run here: the exception comes while the text is being built.
            RemoteProbeCommand(QList<TProbeTarget>{{u"10.0.0.1"_s, QString()}, {u"a;b"_s, QString()}});
        }));
        QVERIFY(RaisedException<ERouzelFavouriteException>([] {
            RemoteProbeCommand(QList<TProbeTarget>{{u"10.0.0.1"_s, QString()}, {u"10.0.0.2"_s, u"02:00"_s}});
        }));
    }

    void probeAllThroughRelay()
    {
        TFakeRunner runner;
        QList<TProbeTarget> machines;
        QByteArray answers;
        for (int i = 0; i < 130; ++i) {
            machines.append({u"10.0.1.%1"_s.arg(i), QString()});
            // One machine is left out of the answers, to show that the gap stays at its own place
            // and does not shift the verdicts after it.
            if (i != 7)
                answers += "10.0.1." + QByteArray::number(i) + "\tup\tneighbour table\n";
        }
        runner.Answer = TRemoteResult{true, false, 2, answers, QString()};
        const QList<TProbeVerdict> verdicts = ProbeAllThroughRelay(runner, u"nas"_s, machines);
        // One command for each MaxProbeBatch, all through the shared connection.
        QCOMPARE(runner.Calls.size(), 3);
        // The fake gives the complete list of answers to each command, so each batch must pick out
        // the lines for its own machines and ignore the others.
        for (const TFakeRunner::TCall& call : runner.Calls)
            QVERIFY(call.Shared && call.Destination == u"nas"_s);
        QCOMPARE(verdicts.size(), machines.size());
        for (qsizetype i = 0; i < verdicts.size(); ++i)
            QCOMPARE(verdicts[i].State, i == 7 ? TMachineState::Unknown : TMachineState::Up);
        QCOMPARE(verdicts[7].Failure, u"nas gave no answer that Rouzel can read"_s);

        // A relay that failed answers for none, and says why.
        auto failing = std::make_shared<TFakeRunner>();
        failing->Answer = TRemoteResult{true, false, 255, {}, u"Permission denied (publickey)."_s};
        TRelayProbe probe(failing, nullptr);
        // The failure is returned once for each machine asked about, so a caller can match
        // verdicts to machines by index even when the relay could not be used.
        const QList<TProbeVerdict> failed = probe.ProbeAllVia(u"nas"_s, machines.mid(0, 2));
        QCOMPARE(failed.size(), 2);
        for (const TProbeVerdict& verdict : failed) {
            QCOMPARE(verdict.State, TMachineState::Unknown);
            QVERIFY2(verdict.Failure.startsWith(u"nas refused the login"_s), qPrintable(verdict.Failure));
        }
    }

    // A wait probes each relay's machines together, the relays side by side:
    // a dead relay (each round ends in a failure after a while) and a
    // stalling one (rounds end only when cancelled or after long) hold up
    // no other relay's machines.
    void waitRoundsPerRelay()
    {
        // Plays several relays at once, chosen by name: one that fails after a while, one that
        // hangs until it is cancelled, and others that see their machines from the second round
        // on.
        class TFleet final : public IMachineProbe
        {
        public:
            // Guards Rounds and Seen, since the rounds of different relays run in different
            // threads. The sleeps below are outside the lock; within it, one slow relay would hold
            // up the others and spoil what is being measured.
            std::mutex Lock;
            QStringList Rounds; // relay: its addresses
            std::map<QString, int> Seen;
            std::atomic<bool> Cancelled{false};
            QElapsedTimer Clock;
            // Stays at -1 until a round of the dead relay has ended, so the test can tell that one
            // really ran.
            std::atomic<qint64> DeadRoundEndedMs{-1};
            TProbeVerdict Probe(const QString&, const QString&) override
            {
                return {TMachineState::Up, u"TCP"_s, QString()};
            }
            QList<TProbeVerdict> ProbeAllVia(const QString& aRelay, const QList<TProbeTarget>& aMachines,
                                             qint64) override
            {
                QStringList addresses;
                for (const TProbeTarget& machine : aMachines)
                    addresses.append(machine.Address);
                int round = 0;
                {
                    const std::lock_guard<std::mutex> guard(Lock);
                    Rounds.append(aRelay + u": "_s + addresses.join(u' '));
                    // Counts the rounds per relay from 1. operator[] starts a relay not seen
                    // before at 0.
                    round = ++Seen[aRelay];
                }
                const auto failed = [&](const QString& aWhy) {
                    // One verdict for each machine, as a caller expects, with the reason both as
                    // the description and as the failure.
                    return QList<TProbeVerdict>(aMachines.size(),
                                                TProbeVerdict{TMachineState::Unknown, aWhy, QString(), aWhy});
                };
                if (aRelay == u"dead"_s) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    DeadRoundEndedMs.store(Clock.elapsed());
                    return failed(u"Could not reach dead through ssh: Connection timed out"_s);
                }
                if (aRelay == u"stall"_s) {
                    // Sleeps in steps of 100 ms, four seconds at most, so that it notices a cancel
                    // soon and still ends if none comes.
                    for (int i = 0; i < 40 && !Cancelled; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return failed(u"The command on stall did not finish in time"_s);
                }
                // Up from the second round on.
                return QList<TProbeVerdict>(
                    aMachines.size(), TProbeVerdict{round > 1 ? TMachineState::Up : TMachineState::Down, u"x"_s, {}});
            }
            void Cancel() override { Cancelled = true; }
        };
        TFleet fleet;
        TMachineWait wait(fleet);
        // The pause between rounds is kept short so that the second round, which sees the machines
        // up, comes well before the dead relay's 1.5 seconds are over.
        wait.RepeatMs = 200;
        QList<TWaitTarget> targets;
        for (const QString& relay : {u"a"_s, u"dead"_s, u"b"_s, u"stall"_s})
            for (int i = 1; i <= 3; ++i)
                targets.append(TWaitTarget{relay + QString::number(i), u"10.0.0.%1"_s.arg(i), QString(), relay});
        // One machine without a relay, which is probed directly and must not be held up either.
        targets.append(TWaitTarget{u"here"_s, u"10.0.9.1"_s, QString()});
        fleet.Clock.start();
        const QList<TWaitOutcome> outcomes = wait.Run(targets, 1);
        QVERIFY2(fleet.Clock.elapsed() < 20000, "the wait did not end");
        // The others were seen up before the dead relay's first round ended.
        const qint64 deadEnded = fleet.DeadRoundEndedMs.load();
        // Without this check, a dead relay that was never asked would leave -1 to compare with,
        // and the failures below would point at the wrong relays.
        QVERIFY(deadEnded > 0);
        for (const TWaitOutcome& outcome : outcomes) {
            const QString& relay = outcome.Target.Relay;
            if (relay == u"a"_s || relay == u"b"_s || relay.isEmpty()) {
                // Had the relays been probed one after another, b's machines would have waited for
                // the dead relay's 1.5 seconds and come in after deadEnded.
                QVERIFY2(outcome.AfterMs >= 0 && outcome.AfterMs < deadEnded, qPrintable(outcome.Target.Name));
            } else {
                // -1 marks a machine that was not seen up during the wait. Its verdict must name
                // its own relay as the cause, so that failures are not mixed up between relays.
                QCOMPARE(outcome.AfterMs, -1);
                QVERIFY2(outcome.Verdict.Failure.contains(relay), qPrintable(outcome.Verdict.Failure));
            }
        }
        // Each round of a relay is one call for all of its machines still awaited.
        QVERIFY(fleet.Rounds.contains(u"a: 10.0.0.1 10.0.0.2 10.0.0.3"_s));
        QVERIFY(fleet.Rounds.contains(u"dead: 10.0.0.1 10.0.0.2 10.0.0.3"_s));
        // Down in the first round, up in the second, and then no further round, since none of its
        // machines is still awaited.
        QCOMPARE(fleet.Seen[u"a"_s], 2);
        // The stalling relay's only round lasts until it is cancelled. A second one must not be
        // started while the first is still running.
        QCOMPARE(fleet.Seen[u"stall"_s], 1);
    }
};

QTEST_GUILESS_MAIN(TestRelay)
#include "test_Relay.moc"
