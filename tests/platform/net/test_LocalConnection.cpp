#include "platform/files/PathEntry.h"
#include "platform/net/LocalConnection.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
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
        QCOMPARE(first.Accept(), -1);
        {
            TLocalListener second;
            QVERIFY(!second.Listen(path));
            QCOMPARE(second.Error(), EADDRINUSE);
            QVERIFY(!second.Listening());
        }
        QVERIFY(QFileInfo::exists(path));

        TLocalConnection client(path);
        QVERIFY(client.Connected());
        const int accepted = first.Accept();
        QVERIFY(accepted >= 0);
        QCOMPARE(LocalPeerUserId(accepted), qint64(CurrentUserId()));
        QString error;
        QVERIFY(client.SendAll("ping\n", error));
        char buffer[8] = {};
        QCOMPARE(::recv(accepted, buffer, sizeof buffer, 0), ssize_t(5));
        QCOMPARE(QByteArray(buffer), QByteArray("ping\n"));
        ::close(accepted);

        first.Close();
        QVERIFY(!QFileInfo::exists(path));
        TLocalListener again;
        QVERIFY(again.Listen(path));
        QVERIFY(!again.Listen(FDir.filePath(QString(200, u'x'))));
        QCOMPARE(again.Error(), ENAMETOOLONG);
    }
};

QTEST_GUILESS_MAIN(TestLocalConnection)
#include "test_LocalConnection.moc"
