// The running program's hand-over socket against what other processes send
// it: another user, more than a message may hold.
#include "gui/tray/InstanceServer.h"
#include "platform/net/LocalConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Office = "rouzel-hand-over 1\n-fav\tOffice\nend\n";

// Runs the event loop until aDone, ten seconds at most.
void ServeUntil(const std::function<bool()>& aDone)
{
    QDeadlineTimer deadline(10000);
    while (!aDone() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

class TestInstanceServer : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    QString FPath;
    std::unique_ptr<TInstanceServer> FServer;
    QList<THandOver> FReceived;

    // Sends aMessage from a thread of its own while the server's loop runs;
    // what the server answered.
    QByteArray Exchange(const QByteArray& aMessage)
    {
        QByteArray answer;
        std::atomic<bool> done = false;
        std::thread client([&] {
            TLocalConnection connection(FPath);
            QString error;
            if (connection.Connected() && connection.SendAll(aMessage, error))
                answer = connection.ReceiveLine(64, 5000);
            done = true;
        });
        ServeUntil([&] { return done.load(); });
        client.join();
        // A hand-over is passed on after the answer.
        QTest::qWait(20);
        return answer;
    }

private slots:
    void init()
    {
        FPath = FDir.filePath(u"socket"_s);
        FServer = std::make_unique<TInstanceServer>();
        QVERIFY(FServer->Listen(FPath));
        FReceived.clear();
        connect(FServer.get(), &TInstanceServer::HandedOver, this,
                [this](const THandOver& aHandOver) { FReceived.append(aHandOver); });
        QCOMPARE(Exchange(Office), HandOverAccepted);
        QCOMPARE(FReceived.size(), 1);
        FReceived.clear();
    }
    void cleanup() { FServer.reset(); }

    // Another user's process that reaches the socket (its folder opened up)
    // gets no answer, and its message never reaches the window.
    void anotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        QVERIFY(::chmod(QFile::encodeName(FDir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(FPath).constData(), 0777) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            TLocalConnection connection(FPath);
            QString error;
            if (!connection.Connected() || !connection.SendAll(Office, error))
                ::_exit(2);
            ::_exit(connection.ReceiveLine(64, 3000) == HandOverAccepted ? 1 : 0);
        }
        QVERIFY(child > 0);
        int status = 0;
        ServeUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QTest::qWait(20);
        QVERIFY(FReceived.isEmpty());
        // The same user still gets through.
        QCOMPARE(Exchange(Office), HandOverAccepted);
        QCOMPARE(FReceived.size(), 1);
    }

    // More than a message may hold is answered with a refusal as soon as it
    // is more: the server neither waits for an end nor keeps reading.
    void oversizedMessageIsRefused()
    {
        QCOMPARE(Exchange(QByteArray(MaxHandOverBytes + 1, 'a')), QByteArray("refused\n"));
        QVERIFY(FReceived.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestInstanceServer)
#include "test_InstanceServer.moc"
