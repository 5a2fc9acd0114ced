#include "platform/files/PathEntry.h"
#include "platform/net/LocalConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A socket bound at aPath; listening when aListen, else what a killed program leaves.
int BoundSocket(const QString& aPath, bool aListen)
{
    const QByteArray path = QFile::encodeName(aPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || (aListen && ::listen(fd, 1)))
        return -1;
    return fd;
}

char ClaimLetter(TLocalListener::TClaim aClaim)
{
    switch (aClaim) {
    case TLocalListener::TClaim::Listening:
        return 'L';
    case TLocalListener::TClaim::Taken:
        return 'T';
    case TLocalListener::TClaim::Failed:
        break;
    }
    return 'F';
}

// aCount processes claim aPath at once; each tells how it came out in a
// letter and keeps what it claimed until the returned pipe closes.
QByteArray ClaimAtOnce(const QString& aPath, int aCount, int& aHold, QList<pid_t>& aChildren)
{
    int go[2], results[2], hold[2];
    if (::pipe(go) != 0 || ::pipe(results) != 0 || ::pipe(hold) != 0)
        return {};
    for (int i = 0; i < aCount; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(go[1]);
            ::close(results[0]);
            ::close(hold[1]);
            char byte;
            if (::read(go[0], &byte, 1) != 1)
                ::_exit(1);
            TLocalListener listener;
            const char letter = ClaimLetter(listener.Claim(aPath));
            if (::write(results[1], &letter, 1) != 1)
                ::_exit(1);
            while (::read(hold[0], &byte, 1) > 0) {
            }
            listener.Close();
            ::_exit(0);
        }
        aChildren.append(child);
    }
    ::close(go[0]);
    ::close(results[1]);
    ::close(hold[0]);
    // All of them wait at the same pipe: one write lets them go together.
    const QByteArray start(aCount, 'g');
    if (::write(go[1], start.constData(), size_t(start.size())) != start.size())
        return {};
    ::close(go[1]);
    QByteArray letters;
    char buffer[64];
    ssize_t n;
    while (letters.size() < aCount && (n = ::read(results[0], buffer, sizeof buffer)) > 0)
        letters.append(buffer, n);
    ::close(results[0]);
    aHold = hold[1];
    return letters;
}

} // namespace

class TestLocalConnection : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    // Only a socket nobody accepts on counts as refused: that one may be
    // cleared away, a missing or unreachable one may not.
    void refusals()
    {
        const QString stale = FDir.filePath(QStringLiteral("stale"));
        const int fd = BoundSocket(stale, false);
        QVERIFY(fd >= 0);
        ::close(fd);
        const TLocalConnection refused(stale);
        QVERIFY(!refused.Connected());
        QVERIFY(refused.Refused());
        QCOMPARE(refused.PeerUserId(), -1);

        const TLocalConnection missing(FDir.filePath(QStringLiteral("missing")));
        QVERIFY(!missing.Connected());
        QVERIFY(!missing.Refused());

        const TLocalConnection tooLong(FDir.filePath(QString(200, u'x')));
        QVERIFY(!tooLong.Connected());
        QVERIFY(!tooLong.Refused());
    }

    // A whole exchange: the peer is this user, the message arrives whole and
    // the answer is read up to its line break.
    void exchange()
    {
        const QString path = FDir.filePath(QStringLiteral("running"));
        const int server = BoundSocket(path, true);
        QVERIFY(server >= 0);
        QByteArray received;
        qint64 clientUser = -2;
        std::thread peer([&] {
            const int client = ::accept(server, nullptr, nullptr);
            clientUser = LocalPeerUserId(client);
            char buffer[256];
            ssize_t n;
            while (!received.endsWith('\n') && (n = ::recv(client, buffer, sizeof buffer, 0)) > 0)
                received.append(buffer, n);
            const char answer[] = "ok\nrest";
            ::send(client, answer, sizeof answer - 1, 0);
            ::close(client);
        });
        TLocalConnection connection(path);
        QVERIFY(connection.Connected());
        QCOMPARE(connection.PeerUserId(), CurrentUserId());
        QString error;
        const QByteArray message = QByteArray(100, 'm') + '\n';
        QVERIFY(connection.SendAll(message, error));
        const QByteArray answer = connection.ReceiveLine(64, 5000);
        peer.join();
        ::close(server);
        QCOMPARE(received, message);
        QCOMPARE(clientUser, CurrentUserId());
        // What came with the line in one piece is not held back.
        QVERIFY(answer.startsWith("ok\n"));
    }

    // A peer that never answers costs the timeout, not a hang.
    void silentPeer()
    {
        const QString path = FDir.filePath(QStringLiteral("silent"));
        const int server = BoundSocket(path, true);
        QVERIFY(server >= 0);
        TLocalConnection connection(path);
        QVERIFY(connection.Connected());
        QCOMPARE(connection.ReceiveLine(64, 50), QByteArray());
        ::close(server);
    }

    // The listener: a second one at the same path is refused with
    // EADDRINUSE and leaves the first's socket alone; connections are taken
    // without blocking; closing removes the path, and only then may another listen.
    void listener()
    {
        const QString path = FDir.filePath(QStringLiteral("listener"));
        TLocalListener first;
        QVERIFY(first.Listen(path));
        QVERIFY(!first.Accept());
        QCOMPARE(first.Error(), 0);
        {
            TLocalListener second;
            QVERIFY(!second.Listen(path));
            QCOMPARE(second.Error(), EADDRINUSE);
            QVERIFY(!second.Listening());
        }
        QVERIFY(QFileInfo::exists(path));

        auto client = std::make_unique<TLocalConnection>(path);
        QVERIFY(client->Connected());
        // Out of descriptors the system gives none, and says why.
        rlimit limit{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &limit) == 0);
        const int lowest = ::dup(0);
        ::close(lowest);
        const rlimit none{rlim_t(lowest), limit.rlim_max};
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &none) == 0);
        const std::unique_ptr<TLocalConnection> refused = first.Accept();
        const int error = first.Error();
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &limit) == 0);
        QVERIFY(!refused);
        QCOMPARE(error, EMFILE);

        const std::unique_ptr<TLocalConnection> accepted = first.Accept();
        QVERIFY(accepted);
        QCOMPARE(accepted->PeerUserId(), qint64(CurrentUserId()));
        // What waits is taken without blocking, up to the limit; the end is told.
        QByteArray received;
        QVERIFY(accepted->ReceiveWaiting(received, 64));
        QCOMPARE(received, QByteArray());
        QString sendError;
        QVERIFY(client->SendAll("ping\npong\n", sendError));
        QVERIFY(accepted->ReceiveWaiting(received, 5));
        QCOMPARE(received, QByteArray("ping\n"));
        client.reset();
        QVERIFY(!accepted->ReceiveWaiting(received, 64));
        QCOMPARE(received, QByteArray("ping\npong\n"));

        first.Close();
        QVERIFY(!QFileInfo::exists(path));
        TLocalListener again;
        QVERIFY(again.Listen(path));
        QVERIFY(!again.Listen(FDir.filePath(QString(200, u'x'))));
        QCOMPARE(again.Error(), ENAMETOOLONG);
    }

    // A listener that lost its path (removed, and claimed by another since)
    // leaves the newer socket in place when it closes.
    void closingLeavesANewerSocket()
    {
        const QString path = FDir.filePath(QStringLiteral("newer"));
        TLocalListener older;
        QCOMPARE(older.Claim(path), TLocalListener::TClaim::Listening);
        QVERIFY(QFile::remove(path));
        TLocalListener newer;
        QCOMPARE(newer.Claim(path), TLocalListener::TClaim::Listening);
        older.Close();
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(TLocalConnection(path).Connected());

        // The same for a plain listener.
        const QString plain = FDir.filePath(QStringLiteral("plain"));
        TLocalListener first;
        QVERIFY(first.Listen(plain));
        QVERIFY(QFile::remove(plain));
        TLocalListener second;
        QVERIFY(second.Listen(plain));
        first.Close();
        QVERIFY(TLocalConnection(plain).Connected());
        // Its own socket goes with it, also moved to another object.
        TLocalListener moved(std::move(newer));
        QVERIFY(!newer.Listening());
        newer.Close();
        QVERIFY(QFileInfo::exists(path));
        moved.Close();
        QVERIFY(!QFileInfo::exists(path));
    }

    // A claim where a program listens is Taken and leaves it alone; a
    // killed program's socket is replaced; a path too long fails.
    void claim()
    {
        const QString path = FDir.filePath(QStringLiteral("claim"));
        TLocalListener running;
        QCOMPARE(running.Claim(path), TLocalListener::TClaim::Listening);
        TLocalListener later;
        QCOMPARE(later.Claim(path), TLocalListener::TClaim::Taken);
        QVERIFY(!later.Listening());
        later.Close();
        QVERIFY(TLocalConnection(path).Connected());
        running.Close();

        const int stale = BoundSocket(path, false);
        QVERIFY(stale >= 0);
        ::close(stale);
        QCOMPARE(later.Claim(path), TLocalListener::TClaim::Listening);
        QVERIFY(TLocalConnection(path).Connected());

        TLocalListener tooLong;
        QCOMPARE(tooLong.Claim(FDir.filePath(QString(200, u'x'))), TLocalListener::TClaim::Failed);
        QCOMPARE(tooLong.Error(), ENAMETOOLONG);
    }

    // A claim waits while another one holds the lock (between its look and
    // its listening), and then finds that one listening.
    void claimWaitsForOneUnderWay()
    {
        const QString path = FDir.filePath(QStringLiteral("underway"));
        const int lock =
            ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QVERIFY(::flock(lock, LOCK_EX) == 0);
        std::atomic<int> claimed = -1;
        std::thread later([&] {
            TLocalListener listener;
            claimed = int(listener.Claim(path));
        });
        QTest::qSleep(200);
        const bool waited = claimed == -1 && !QFileInfo::exists(path);
        const int running = BoundSocket(path, true);
        ::close(lock);
        later.join();
        QVERIFY(waited);
        QVERIFY(running >= 0);
        QCOMPARE(claimed.load(), int(TLocalListener::TClaim::Taken));
        ::close(running);
        QVERIFY(QFile::remove(path));
    }

    // Processes that claim the same path at the same moment: exactly one
    // listens, on a free path as on one a killed program left.
    void claimsAtOnce_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::newRow("free") << false;
        QTest::newRow("stale socket") << true;
    }
    void claimsAtOnce()
    {
        QFETCH(bool, stale);
        constexpr int Processes = 6;
        for (int round = 0; round < 20; ++round) {
            const QString path = FDir.filePath(QStringLiteral("once-%1-%2").arg(stale).arg(round));
            if (stale) {
                const int fd = BoundSocket(path, false);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
            int hold = -1;
            QList<pid_t> children;
            const QByteArray letters = ClaimAtOnce(path, Processes, hold, children);
            ::close(hold);
            for (const pid_t child : children) {
                int status = 0;
                QCOMPARE(::waitpid(child, &status, 0), child);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            QCOMPARE(letters.size(), Processes);
            QVERIFY2(letters.count('L') == 1 && letters.count('T') == Processes - 1, letters.constData());
            // The one that listened took its socket away again.
            QVERIFY(!QFileInfo::exists(path));
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalConnection)
#include "test_LocalConnection.moc"
