#include "gui/tray/InstanceServer.h"

#include "platform/files/PathEntry.h"
#include "platform/text/Catalog.h"
#include "platform/system/Log.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int AnswerTimeoutMs = 5000;
constexpr int ReadTimeoutMs = 2000;

QString SystemError(int aError)
{
    return QString::fromLocal8Bit(std::strerror(aError));
}

// The uid of the process at the other end of a local socket, or -1.
qint64 PeerUid(int aSocket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(aSocket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return -1;
    return credentials.uid;
}

class TFd
{
public:
    explicit TFd(int aFd) : FFd(aFd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// Connects to aPath; the socket, or -1 with errno set.
int ConnectTo(const QString& aPath)
{
    const QByteArray path = QFile::encodeName(aPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

bool PrepareSocketFolder(const QString& aFolder, QString& aError)
{
    const QString path = QDir::cleanPath(aFolder);
    if (!MakeFolder(path, 0700)) {
        aError = SystemError(errno);
        return false;
    }
    const TPathEntry entry = TPathEntry::At(path);
    if (entry.Kind != TPathEntry::Directory || !entry.Ours) {
        aError = QStringLiteral("%1 is not a folder of this user's").arg(path);
        return false;
    }
    if ((entry.Permissions & 077) != 0 && !SetPermissions(path, 0700)) {
        aError = SystemError(errno);
        return false;
    }
    return true;
}

THandOverResult HandOverToRunning(const QString& aSocketPath, const QByteArray& aMessage, QString& aError)
{
    const TFd socket(ConnectTo(aSocketPath));
    if (socket.Get() < 0)
        return THandOverResult::NoneRunning;
    // The folder is the user's own; the peer is checked all the same.
    if (PeerUid(socket.Get()) != CurrentUserId()) {
        aError = gettext(QStringLiteral("The program at %1 belongs to another user.")).arg(aSocketPath);
        return THandOverResult::Failed;
    }
    qsizetype sent = 0;
    while (sent < aMessage.size()) {
        const ssize_t n =
            ::send(socket.Get(), aMessage.constData() + sent, size_t(aMessage.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            aError = SystemError(errno);
            return THandOverResult::Failed;
        }
        sent += n;
    }
    QByteArray answer;
    pollfd wait{socket.Get(), POLLIN, 0};
    while (!answer.endsWith('\n') && answer.size() < 64) {
        const int ready = ::poll(&wait, 1, AnswerTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[64];
        const ssize_t n = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    if (answer == HandOverAccepted)
        return THandOverResult::Done;
    aError = gettext(QStringLiteral("The running Rouzel did not take the command line."));
    return THandOverResult::Failed;
}

TInstanceServer::TInstanceServer(QObject* aParent) : QObject(aParent), FServer(new QLocalServer(this))
{
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceServer::Accept);
}

TInstanceServer::~TInstanceServer()
{
    // The socket goes with the program, so the next start finds none.
    FServer->close();
}

bool TInstanceServer::Listen(const QString& aSocketPath)
{
    if (FServer->listen(aSocketPath))
        return true;
    if (FServer->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // A socket nobody accepts on is what a killed program left.
    const int other = ConnectTo(aSocketPath);
    if (other >= 0) {
        ::close(other);
        return false;
    }
    if (errno != ECONNREFUSED)
        return false;
    QLocalServer::removeServer(aSocketPath);
    return FServer->listen(aSocketPath);
}

bool TInstanceServer::Listening() const
{
    return FServer->isListening();
}

void TInstanceServer::Accept()
{
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Another user must never reach the window: its wakes would be ours.
        if (PeerUid(int(socket->socketDescriptor())) != CurrentUserId()) {
            qCWarning(RouzelLog) << "a hand-over from another user was refused";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        // A peer that never finishes its message does not keep the socket.
        QTimer::singleShot(ReadTimeoutMs, socket, [socket] { socket->abort(); });
        Read(socket);
    }
}

void TInstanceServer::Read(QLocalSocket* aSocket)
{
    if (aSocket->property("answered").toBool()) {
        aSocket->readAll();
        return;
    }
    QByteArray message = aSocket->property("message").toByteArray() + aSocket->readAll();
    aSocket->setProperty("message", message);
    const bool complete = message.endsWith("\nend\n");
    if (!complete && message.size() <= MaxHandOverBytes)
        return;
    aSocket->setProperty("answered", true);
    const std::optional<THandOver> handOver = DecodeHandOver(message);
    aSocket->write(handOver ? HandOverAccepted : QByteArrayLiteral("refused\n"));
    aSocket->flush();
    aSocket->disconnectFromServer();
    if (!handOver) {
        qCWarning(RouzelLog) << "a malformed hand-over was refused";
        return;
    }
    // After the answer: the sends may open an error box.
    QMetaObject::invokeMethod(
        this, [this, value = *handOver] { emit HandedOver(value); }, Qt::QueuedConnection);
}
