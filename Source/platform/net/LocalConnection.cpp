#include "platform/net/LocalConnection.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The address of the socket at aPath; false when the path does not fit.
bool LocalAddress(const QByteArray& aPath, sockaddr_un& aAddress)
{
    aAddress = sockaddr_un{};
    aAddress.sun_family = AF_UNIX;
    if (aPath.size() >= qsizetype(sizeof aAddress.sun_path))
        return false;
    std::memcpy(aAddress.sun_path, aPath.constData(), size_t(aPath.size()));
    return true;
}

} // namespace

TLocalConnection::TLocalConnection(const QString& aPath)
{
    sockaddr_un address;
    if (!LocalAddress(QFile::encodeName(aPath), address)) {
        FError = ENAMETOOLONG;
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FError = errno;
        return;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        FError = errno;
        ::close(fd);
        return;
    }
    FFd = fd;
}

TLocalConnection::~TLocalConnection()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool TLocalConnection::Refused() const
{
    return FFd < 0 && FError == ECONNREFUSED;
}

qint64 TLocalConnection::PeerUserId() const
{
    return LocalPeerUserId(FFd);
}

bool TLocalConnection::SendAll(const QByteArray& aData, QString& aError)
{
    qsizetype sent = 0;
    while (sent < aData.size()) {
        const ssize_t n = ::send(FFd, aData.constData() + sent, size_t(aData.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            aError = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        sent += n;
    }
    return true;
}

QByteArray TLocalConnection::ReceiveLine(qsizetype aLimit, int aTimeoutMs)
{
    QByteArray line;
    pollfd wait{FFd, POLLIN, 0};
    while (FFd >= 0 && !line.endsWith('\n') && line.size() < aLimit) {
        const int ready = ::poll(&wait, 1, aTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[64];
        const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line.append(buffer, n);
    }
    return line;
}

qint64 LocalPeerUserId(qintptr aDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (aDescriptor < 0 || ::getsockopt(int(aDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return -1;
    return credentials.uid;
}

bool TLocalListener::Listen(const QString& aPath)
{
    Close();
    const QByteArray path = QFile::encodeName(aPath);
    sockaddr_un address;
    if (path.isEmpty() || !LocalAddress(path, address)) {
        FError = path.isEmpty() ? ENOENT : ENAMETOOLONG;
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        FError = errno;
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        FError = errno;
        ::close(fd);
        return false;
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        FError = errno;
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    FFd = fd;
    FError = 0;
    FPath = path;
    return true;
}

int TLocalListener::Accept()
{
    for (;;) {
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || errno != EINTR)
            return fd;
    }
}

void TLocalListener::Close()
{
    if (FFd < 0)
        return;
    ::close(FFd);
    FFd = -1;
    // Only the path this object made: another's socket stays.
    ::unlink(FPath.constData());
    FPath.clear();
}
