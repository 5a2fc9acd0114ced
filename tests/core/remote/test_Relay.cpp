#include "core/remote/Relay.h"
#include "core/session/WakeSession.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"

#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Runs nothing: records each call and answers as told.
class TFakeRunner final : public IRemoteRunner
{
public:
    struct TCall
    {
        QString Destination, Command;
        bool Shared;
    };
    QList<TCall> Calls;
    TRemoteResult Answer{true, false, 0, QByteArray(), QString()};

    TRemoteResult Run(const QString& aDestination, const QString& aCommand, bool aShared) override
    {
        Calls.append(TCall{aDestination, aCommand, aShared});
        return Answer;
    }
};

// Runs aCommand with /bin/sh where PATH holds only aBin; its output and exit code.
std::pair<QByteArray, int> RunShell(const QString& aCommand, const QString& aBin)
{
    QProcess sh;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), aBin);
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), aCommand});
    sh.waitForFinished();
    return {sh.readAllStandardOutput(), sh.exitCode()};
}

// A stand-in tool in aBin that prints its name and each argument on a line.
void AddTool(const QString& aBin, const QString& aName)
{
    const QString path = aBin + u'/' + aName;
    WriteFile(path, "#!/bin/sh\necho " + aName.toUtf8() + "\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
        QTest::newRow("empty") << "" << true;
        QTest::newRow("host") << "nas" << true;
        QTest::newRow("user@host") << "root@10.0.0.1" << true;
        QTest::newRow("uri") << "ssh://admin@router.lan:2222" << true;
        QTest::newRow("ipv6 uri") << "ssh://[fe80::1%eth0]:22" << true;
        QTest::newRow("option") << "-oProxyCommand=touch /tmp/x" << false;
        QTest::newRow("option, no space") << "-oProxyCommand=id" << false;
        QTest::newRow("newline") << "nas\nid" << false;
        QTest::newRow("space") << "nas id" << false;
        QTest::newRow("tab") << "nas\tid" << false;
        QTest::newRow("semicolon") << "nas;id" << false;
        QTest::newRow("substitution") << "nas$(id)" << false;
        QTest::newRow("backtick") << "nas`id`" << false;
        QTest::newRow("nul") << QString(QStringLiteral("nas") + QChar(0)) << false;
        QTest::newRow("escape") << "nas\x1b[2J" << false;
    }
    void destinationsChecked()
    {
        QFETCH(QString, value);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeSshDestination(value), safe);
        TRouzelFavouriteItem item(QStringLiteral("x"));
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
        QCOMPARE(plain.EffectiveShutdownCommand(), QStringLiteral("systemctl poweroff"));
    }

    void shellQuoteSurvivesTheShell_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "abc";
        QTest::newRow("quote") << "it's";
        QTest::newRow("syntax") << "$(id); `id` | & > x \\ \"";
        QTest::newRow("empty") << "";
    }
    void shellQuoteSurvivesTheShell()
    {
        QFETCH(QString, text);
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
        QTest::newRow("rouzel with password") << QStringList{u"rouzel"_s} << u"01:02:03:04:05:06"_s
                                              << QByteArray(rouzel + "-password\n01:02:03:04:05:06\n") << 0;
        QTest::newRow("wakeonlan") << QStringList{u"wakeonlan"_s, u"etherwake"_s} << u""_s
                                   << QByteArray("wakeonlan\n-i\n10.1.2.255\n-p\n7\n00:11:22:33:44:55\n") << 0;
        QTest::newRow("password skips wakeonlan")
            << QStringList{u"wakeonlan"_s, u"etherwake"_s} << u"01:02:03:04:05:06"_s
            << QByteArray("etherwake\n-p\n01:02:03:04:05:06\n00:11:22:33:44:55\n") << 0;
        QTest::newRow("etherwake") << QStringList{u"etherwake"_s} << u""_s
                                   << QByteArray("etherwake\n00:11:22:33:44:55\n") << 0;
        QTest::newRow("busybox") << QStringList{u"ether-wake"_s} << u""_s
                                 << QByteArray("ether-wake\n00:11:22:33:44:55\n") << 0;
        QTest::newRow("none") << QStringList{} << "" << QByteArray("rouzel-relay: no sender\n") << 3;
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
        const QString command = RemoteWakeCommand(
            TRelayWake{QStringLiteral("00:11:22:33:44:55"), QStringLiteral("10.1.2.255"), 7, password});
        const auto [out, code] = RunShell(command, bin.path());
        QCOMPARE(out, expected);
        QCOMPARE(code, exitCode);
    }

    void hostileTokensRefused_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("host");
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
        const TProbeVerdict verdict =
            ParseFallbackProbe(out, QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        QCOMPARE(verdict.State, TMachineState::Up);
        QCOMPARE(verdict.How, QStringLiteral("neighbour table"));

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
        QTest::newRow("failed") << QByteArray("10.0.0.5 dev br0 FAILED\n") << int(TMachineState::Down) << "";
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
        QTest::newRow("up") << int(TMachineState::Up) << "neighbour table"
                            << "";
        QTest::newRow("down") << int(TMachineState::Down) << "no answer"
                              << "";
        QTest::newRow("other") << int(TMachineState::OtherMachine) << "neighbour table"
                               << "02:00:00:00:00:99";
        QTest::newRow("unknown") << int(TMachineState::Unknown) << ""
                                 << "";
    }
    void probeLineRoundTrip()
    {
        QFETCH(int, state);
        QFETCH(QString, how);
        QFETCH(QString, otherMac);
        const TProbeVerdict read = ParseProbeLine(ProbeLine(TProbeVerdict{TMachineState(state), how, otherMac}));
        QCOMPARE(int(read.State), state);
        QCOMPARE(read.How, how);
        QCOMPARE(read.OtherMac, otherMac);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        QTest::newRow("host key") << 255 << QByteArray() << "Host key verification failed."
                                  << "The host key of nas is unknown or has changed (Host key verification failed.). "
                                     "Connect once by hand with ssh to check it and accept it.";
        QTest::newRow("refused key") << 255 << QByteArray() << "root@nas: Permission denied (publickey)."
                                     << "nas refused the login (root@nas: Permission denied (publickey).). Rouzel "
                                        "logs in with keys and the ssh agent only.";
        QTest::newRow("unreachable") << 255 << QByteArray()
                                     << "ssh: connect to host nas port 22: Network is unreachable"
                                     << "Could not reach nas through ssh: ssh: connect to host nas port 22: Network "
                                        "is unreachable";
        QTest::newRow("no sender") << 3 << QByteArray("rouzel-relay: no sender\n") << ""
                                   << "nas has neither rouzel nor wakeonlan nor etherwake";
        QTest::newRow("sender failed") << 1 << QByteArray() << "rouzel: Network is unreachable."
                                       << "The command on nas failed (exit 1): rouzel: Network is unreachable.";
    }
    void failureTexts()
    {
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        TFakeRunner runner;
        runner.Answer = TRemoteResult{true, false, exitCode, out, reason};
        VERIFY_THROWS_MESSAGE(ERelayException, message,
                              WakeThroughRelay(runner, QStringLiteral("nas"),
                                               TRelayWake{QStringLiteral("00:11:22:33:44:55"), {}, {}, {}}));
        QCOMPARE(runner.Calls.size(), 1);
        QVERIFY(runner.Calls[0].Shared);
    }

    void shellWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << u"ssh -F cfg"_s << QStringList{u"ssh"_s, u"-F"_s, u"cfg"_s};
        QTest::newRow("single quotes") << u"ssh -F '/my dir/cfg'"_s << QStringList{u"ssh"_s, u"-F"_s, u"/my dir/cfg"_s};
        QTest::newRow("double quotes") << u"ssh -o \"A=\\\"b c\\\"\""_s
                                       << QStringList{u"ssh"_s, u"-o"_s, u"A=\"b c\""_s};
        QTest::newRow("backslash") << u"my\\ ssh  -v"_s << QStringList{u"my ssh"_s, u"-v"_s};
        QTest::newRow("joined") << u"a'b'\"c\"d"_s << QStringList{u"abcd"_s};
        QTest::newRow("empty word") << u"ssh ''"_s << QStringList{u"ssh"_s, u""_s};
        QTest::newRow("no expansion") << u"ssh $HOME ~ *"_s << QStringList{u"ssh"_s, u"$HOME"_s, u"~"_s, u"*"_s};
        QTest::newRow("blank") << "  " << QStringList{};
    }
    void shellWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(SplitShellWords(text), words);
    }

    // The real runner against a stand-in client that records what it was given.
    void sshRunnerArguments()
    {
        const QString client = FDir.filePath(QStringLiteral("fake ssh"));
        const QString log = FDir.filePath(QStringLiteral("args.log"));
        WriteFile(client, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >\"$LOG\"\n"
                          "printf 'first\\nssh: bad \\033[31mthing\\r\\n' >&2\nexit 255\n");
        QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString runtime = FDir.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("LOG", log.toUtf8());
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8() + " -F '/my config'");
        QCOMPARE(TSshRunner::ClientCommand(),
                 (QStringList{client, QStringLiteral("-F"), QStringLiteral("/my config")}));

        TSshRunner runner;
        const TRemoteResult result = runner.Run(QStringLiteral("root@nas"), QStringLiteral("echo 'a b'"), true);
        QVERIFY(result.Started);
        QCOMPARE(result.ExitCode, 255);
        QCOMPARE(result.Reason, QStringLiteral("ssh: bad [31mthing"));
        const QString control = runtime + QStringLiteral("/rouzel-ssh");
        QCOMPARE(QString::fromUtf8(ReadFile(log)).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{u"-F"_s, u"/my config"_s, u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=10"_s,
                              u"-o"_s, u"ControlMaster=auto"_s, u"-o"_s, u"ControlPath="_s + control + u"/%C"_s,
                              u"-o"_s, u"ControlPersist=60"_s, u"--"_s, u"root@nas"_s, u"echo 'a b'"_s}));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(control).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        // A folder others may enter is not used for sockets.
        ::chmod(QFile::encodeName(control).constData(), 0755);
        QVERIFY(TSshRunner::ControlDirectory().isEmpty());
        QVERIFY(!runner.Arguments(QStringLiteral("nas"), QString(), true).join(u' ').contains(u"Control"_s));
        ::chmod(QFile::encodeName(control).constData(), 0700);

        // A hostile destination never reaches the client.
        QFile::remove(log);
        const TRemoteResult refused = runner.Run(QStringLiteral("-oProxyCommand=id"), QStringLiteral("id"), false);
        QVERIFY(!refused.Started);
        QVERIFY(!QFile::exists(log));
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
        WriteFile(client, "#!/bin/sh\ntouch \"$LIVE/$$\"\nls \"$LIVE\" | wc -l >>\"$LOG\"\nsleep 0.3\n"
                          "rm \"$LIVE/$$\"\n");
        QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString runtime = FDir.filePath(QStringLiteral("run-max"));
        QDir().mkpath(runtime);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("LIVE", live.toUtf8());
        qputenv("LOG", log.toUtf8());
        qputenv("ROUZEL_SSH_COMMAND", ShellQuote(client).toUtf8());

        std::vector<std::thread> runs;
        std::atomic<int> succeeded{0};
        for (int i = 0; i < 20; ++i)
            runs.emplace_back([&succeeded] {
                TSshRunner runner;
                if (runner.Run(QStringLiteral("max@nas"), QStringLiteral("true"), true).ExitCode == 0)
                    ++succeeded;
            });
        for (std::thread& run : runs)
            run.join();
        qunsetenv("ROUZEL_SSH_COMMAND");
        QCOMPARE(succeeded.load(), 20);
        int most = 0;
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
        session.SetRemoteRunner(runner);
        session.Startup(TStartPara(QStringList{u"rouzel"_s, u"-silent"_s, u"-fav"_s, u"Far"_s}));
        QCOMPARE(runner->Calls.size(), 1);
        QCOMPARE(runner->Calls[0].Destination, QStringLiteral("nas"));
        QCOMPARE(runner->Calls[0].Command, RemoteWakeCommand(TRelayWake{QStringLiteral("00:11:22:33:44:55"), QString(),
                                                                        7, QStringLiteral("01:02:03:04:05:06")}));
        QCOMPARE(view.Status, QStringLiteral("Packet sent to 00:11:22:33:44:55 through nas"));
        QVERIFY(session.SendErrors().isEmpty());

        runner->Answer = TRemoteResult{true, false, 255, {}, QStringLiteral("ssh: connect to host nas port 22: boom")};
        QVERIFY(!session.WakeUp(QStringLiteral("00:11:22:33:44:55"), &(*session.Favourites())[0]));
        QCOMPARE(view.Status,
                 QStringLiteral("Could not reach nas through ssh: ssh: connect to host nas port 22: boom"));
        QCOMPARE(session.SendErrors().size(), 1);

        // Shutting down runs the default command at the favourite's own destination, unshared.
        runner->Answer = TRemoteResult{true, false, 0, {}, {}};
        QVERIFY(session.ShutDown((*session.Favourites())[1]));
        QCOMPARE(runner->Calls.back().Destination, QStringLiteral("admin@near"));
        QCOMPARE(runner->Calls.back().Command, QStringLiteral("systemctl poweroff"));
        QVERIFY(!runner->Calls.back().Shared);
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException,
                              u"Far has no shutdown destination: set one in the favourite's dialog."_s,
                              session.ShutDown((*session.Favourites())[0]));
    }

    void shutdownSwitchWakesNothing()
    {
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\nport=9\n");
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
        QCOMPARE(probe.ProbeVia(QString(), QStringLiteral("10.0.0.5"), QString()).State, TMachineState::Down);
        QCOMPARE(local->Calls, 1);
        runner->Answer = TRemoteResult{true, false, 255, {}, QStringLiteral("Permission denied (publickey).")};
        const TProbeVerdict failed =
            probe.ProbeVia(QStringLiteral("nas"), QStringLiteral("10.0.0.5"), QStringLiteral("02:00:00:00:00:05"));
        QCOMPARE(failed.State, TMachineState::Unknown);
        QVERIFY(failed.How.contains(QStringLiteral("refused the login")));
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
        const TStartPara bare(QStringList{u"rouzel"_s, u"-probe"_s, u"10.0.0.5"_s, u"-silent"_s});
        QVERIFY(bare.ProbeMac().isEmpty());
        QVERIFY(TStartPara(QStringList{u"rouzel"_s, u"-shutdown"_s, u"-fav"_s, u"x"_s}).Shutdown());
        QVERIFY(TStartPara(QStringList{u"rouzel"_s}).Host().isNull());
    }
};

QTEST_GUILESS_MAIN(TestRelay)
#include "test_Relay.moc"
