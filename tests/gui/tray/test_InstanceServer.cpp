// The running program's hand-over socket against what other processes send
// it: another user, more than a message may hold, floods of connections and
// of malformed messages.
#include "gui/tray/InstanceServer.h"
#include "platform/net/LocalConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <QDir>

#include <atomic>
#include <functional>
#include <grp.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The descriptors this process has open.
qsizetype OpenDescriptors()
{
    return QDir(u"/proc/self/fd"_s).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size();
}

// Counts the socket notifiers' wake-ups: how often the server is asked to accept.
class TActivations : public QObject
{
public:
    int Count = 0;
    bool eventFilter(QObject* aObject, QEvent* aEvent) override
    {
        if (aEvent->type() == QEvent::SockAct)
            ++Count;
        return QObject::eventFilter(aObject, aEvent);
    }
};

QStringList Warnings;
void KeepWarning(QtMsgType, const QMessageLogContext& aContext, const QString& aText)
{
    if (QByteArray(aContext.category) == "rouzel")
        Warnings.append(aText);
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
            if (!connection.Connected())
                ::_exit(2);
            // The server may have closed the connection already: the send fails then.
            connection.SendAll(Office, error);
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

    // Idle connections of the same user beyond the limit hold no more
    // descriptors than the limit, and a start's hand-over still gets through.
    void idleConnectionsAreCapped()
    {
        const qsizetype before = OpenDescriptors();
        std::vector<std::unique_ptr<TLocalConnection>> idle;
        for (qsizetype i = 0; i < 4 * MaxHandOverConnections; ++i) {
            idle.push_back(std::make_unique<TLocalConnection>(FPath));
            QVERIFY(idle.back()->Connected());
        }
        QTest::qWait(100);
        const qsizetype held = OpenDescriptors() - before - qsizetype(idle.size());
        QVERIFY2(held <= MaxHandOverConnections, qPrintable(QString::number(held)));
        QCOMPARE(Exchange(Office), HandOverAccepted);
        QCOMPARE(FReceived.size(), 1);
    }

    // Out of descriptors the server does not ask to accept again and again;
    // the start that waited meanwhile is served once there are some again.
    void noDescriptorsNoSpinning()
    {
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        TLocalConnection waiting(FPath);
        QVERIFY(waiting.Connected());
        const int lowest = ::dup(0);
        ::close(lowest);
        const rlimit none{rlim_t(lowest), limit.rlim_max};
        TActivations activations;
        QCoreApplication::instance()->installEventFilter(&activations);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
        QTest::qWait(500);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
        QCoreApplication::instance()->removeEventFilter(&activations);
        QVERIFY2(activations.Count < 50, qPrintable(QString::number(activations.Count)));

        QByteArray answer;
        std::atomic<bool> done = false;
        std::thread client([&] {
            QString error;
            if (waiting.SendAll(Office, error))
                answer = waiting.ReceiveLine(64, 5000);
            done = true;
        });
        ServeUntil([&] { return done.load(); });
        client.join();
        QCOMPARE(answer, HandOverAccepted);
    }

    // A flood of malformed messages writes a warning, not one each.
    void refusalsAreLoggedSparingly()
    {
        Warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(Exchange("rouzel-hand-over 1\n-silent\tx\nend\n"), QByteArray("refused\n"));
        qInstallMessageHandler(previous);
        QCOMPARE(Warnings, QStringList{u"a malformed hand-over was refused"_s});
    }
};

QTEST_GUILESS_MAIN(TestInstanceServer)
#include "test_InstanceServer.moc"
