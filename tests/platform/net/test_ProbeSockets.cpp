#include "platform/net/ProbeSockets.h"

#include "LoopbackPorts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const TSocketAddress Target = TSocketAddress::FromNumeric(QStringLiteral("127.0.0.1"));

// Waits up to aMs for what the sockets tell.
TProbeSockets::TAnswers WaitFor(TProbeSockets& aSockets, int aMs)
{
    QElapsedTimer clock;
    clock.start();
    TProbeSockets::TAnswers answers;
    while (!answers.Echo && !answers.Tcp && clock.elapsed() < aMs)
        answers = aSockets.Wait(50);
    return answers;
}

// The echo case runs in a network namespace of its own, where unprivileged
// echo sockets are allowed for root's group; elsewhere they stay as they are.
constexpr char EchoNamespace[] = "ROUZEL_ECHO_NAMESPACE";

} // namespace

class TestProbeSockets : public QObject
{
    Q_OBJECT

private slots:
    void refusedIsAnAnswer()
    {
        TProbeSockets sockets(Target);
        const TStreamConnect::TResult result = sockets.Connect(ClosedLoopbackPort());
        if (result == TStreamConnect::Refused)
            return;
        QCOMPARE(result, TStreamConnect::Pending);
        const TProbeSockets::TAnswers answers = WaitFor(sockets, 5000);
        QVERIFY(answers.Tcp);
        QVERIFY(!answers.Echo);
    }

    void acceptedIsAnAnswer()
    {
        const TLoopbackListener listener;
        TProbeSockets sockets(Target);
        const TStreamConnect::TResult result = sockets.Connect(listener.Number());
        if (result == TStreamConnect::Connected)
            return;
        QCOMPARE(result, TStreamConnect::Pending);
        const TProbeSockets::TAnswers answers = WaitFor(sockets, 5000);
        QVERIFY(answers.Tcp);
        QVERIFY(!answers.Echo);
    }

    // A port that never answers tells nothing; one attempt that answers
    // later among pending ones is still heard.
    void silentThenAnswered()
    {
        const TLoopbackListener silent(true);
        const TLoopbackListener listener;
        TProbeSockets sockets(Target);
        QCOMPARE(sockets.Connect(silent.Number()), TStreamConnect::Pending);
        const TProbeSockets::TAnswers none = WaitFor(sockets, 200);
        QVERIFY(!none.Tcp && !none.Echo);
        const TStreamConnect::TResult result = sockets.Connect(listener.Number());
        if (result == TStreamConnect::Pending)
            QVERIFY(WaitFor(sockets, 5000).Tcp);
        else
            QCOMPARE(result, TStreamConnect::Connected);
    }

    // Nothing to watch yet: the wait still takes its time instead of
    // returning at once, so a caller's loop does not spin.
    void waitWithoutSockets()
    {
        TProbeSockets sockets(Target);
        QElapsedTimer clock;
        clock.start();
        const TProbeSockets::TAnswers answers = sockets.Wait(100);
        QVERIFY(!answers.Echo && !answers.Tcp);
        QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));
    }

    // An echo request to loopback and its reply, in a namespace of its own.
    void echoReply()
    {
        if (!qEnvironmentVariableIsSet(EchoNamespace)) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(EchoNamespace), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QStringLiteral("unshare"),
                        {QStringLiteral("--net"), QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("ip link set lo up && echo '0 0' >/proc/sys/net/ipv4/ping_group_range && "
                                        "exec \"$0\" echoReply"),
                         QCoreApplication::applicationFilePath()});
            QVERIFY(child.waitForFinished(30000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
            return;
        }
        TProbeSockets sockets(Target);
        QVERIFY(sockets.SendEcho());
        const TProbeSockets::TAnswers answers = WaitFor(sockets, 5000);
        QVERIFY(answers.Echo);
        QVERIFY(!answers.Tcp);
    }
};

QTEST_GUILESS_MAIN(TestProbeSockets)
#include "test_ProbeSockets.moc"
