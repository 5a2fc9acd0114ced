/*
 * Connects to Unix domain stream sockets and listens on them, keeping errors as errno values. A
 * claim of a path runs under a file lock: it tries to listen, and if the path is in use it probes
 * whether a program still accepts there, replacing the socket only when the connection is refused.
 * Closing a claimed listener takes the same lock again and compares device and inode before it
 * removes the path. Accepted connections are non-blocking, those opened by path block.
 */
#include "platform/net/LocalConnection.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The address of the socket at aPath; false when the path does not fit.
bool LocalAddress(const QByteArray& aPath, sockaddr_un& aAddress)
{
    aAddress = sockaddr_un{};
    aAddress.sun_family = AF_UNIX;
    // The size must stay below that of sun_path, so that the zeroed structure leaves a final zero:
    // with 108 bytes, a path of 107 fits and one of 108 does not.
    if (aPath.size() >= qsizetype(sizeof aAddress.sun_path))
        return false;
    std::memcpy(aAddress.sun_path, aPath.constData(), size_t(aPath.size()));
    return true;
}

// An exclusive lock on the file at aPath, made if needed; held while the object lives.
class TPathLock
{
public:
    explicit TPathLock(const QByteArray& aPath)
    {
        // A symbolic link at this path makes the open fail. The file is left in place afterwards:
        // if it were removed, two holders could each lock a different file of the same name.
        FFd = ::open(aPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (FFd < 0) {
            FError = errno;
            return;
        }
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            FError = errno;
            ::close(FFd);
            FFd = -1;
            return;
        }
    }
    ~TPathLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TPathLock(const TPathLock&) = delete;
    TPathLock& operator=(const TPathLock&) = delete;

    bool Held() const { return FFd >= 0; }
    int Error() const { return FError; }

private:
    int FFd = -1;
    int FError = 0;
};

enum class TProbe
{
    Listening,
    Refused, // a socket nobody accepts on
    Other
};

// Whether a program accepts at aPath. Without blocking: a program whose
// queue is full listens all the same.
TProbe Probe(const QByteArray& aPath)
{
    sockaddr_un address;
    if (!LocalAddress(aPath, address))
        return TProbe::Other;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return TProbe::Other;
    int result;
    while ((result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) != 0 &&
           errno == EINTR) {
    }
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    // A full queue shows as EAGAIN on a Unix socket. What is neither listening nor refused, such
    // as a missing path or a denied one, becomes Other, and Claim then removes nothing.
    if (result == 0 || error == EAGAIN || error == EINPROGRESS)
        return TProbe::Listening;
    return error == ECONNREFUSED ? TProbe::Refused : TProbe::Other;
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
        // Without MSG_NOSIGNAL a peer that has gone would raise SIGPIPE, which by default ends the
        // program; with it the call fails with EPIPE.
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

// Returns what has come however the loop ends, so only a final line break tells a whole line from
// a cut one. Without a connection the result is empty.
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

bool TLocalConnection::ReceiveWaiting(QByteArray& aInto, qsizetype aLimit)
{
    char buffer[4096];
    while (FFd >= 0 && aInto.size() < aLimit) {
        // Asks for no more than the room left: with aLimit 5000 and nothing held, the first call
        // takes up to 4096 bytes and, if they all come, the next up to 904.
        const ssize_t n =
            ::recv(FFd, buffer, size_t(std::min<qsizetype>(sizeof buffer, aLimit - aInto.size())), MSG_DONTWAIT);
        if (n > 0) {
            aInto.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A peer's end reads as 0 and gives false, even when this call has just appended its last
        // bytes, so look at aInto before dropping the connection.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return FFd >= 0;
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

// The source loses its descriptor and paths, so its destructor neither closes the socket nor
// removes the file that this object now owns.
TLocalListener::TLocalListener(TLocalListener&& aOther) noexcept
    : FFd(aOther.FFd), FError(aOther.FError), FPath(std::move(aOther.FPath)), FLockPath(std::move(aOther.FLockPath)),
      FDevice(aOther.FDevice), FNode(aOther.FNode)
{
    aOther.FFd = -1;
    aOther.FPath.clear();
    aOther.FLockPath.clear();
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
    struct stat made
    {
    };
    // From bind on the file exists, so a failure here has to remove it. lstat notes which file it
    // is, for Close to compare.
    if (::listen(fd, SOMAXCONN) != 0 || ::lstat(path.constData(), &made) != 0) {
        FError = errno;
        ::close(fd);
        ::unlink(path.constData());
        return false;
    }
    FDevice = made.st_dev;
    FNode = made.st_ino;
    FFd = fd;
    FError = 0;
    FPath = path;
    return true;
}

std::unique_ptr<TLocalConnection> TLocalListener::Accept()
{
    for (;;) {
        const int fd = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            FError = 0;
            // The constructor for accepted sockets is private, and std::make_unique could not
            // reach it.
            return std::unique_ptr<TLocalConnection>(new TLocalConnection(TLocalConnection::TAccepted{fd}));
        }
        // A peer that gave up while it waited: the next one may still be there.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        FError = errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
        return nullptr;
    }
}

QString TLocalListener::ErrorText() const
{
    return QString::fromLocal8Bit(std::strerror(FError));
}

TLocalListener::TClaim TLocalListener::Claim(const QString& aPath)
{
    // Must come before the lock below: Close takes the lock of an earlier claim, and with both on
    // the same file this thread would wait for itself.
    Close();
    const QByteArray path = QFile::encodeName(aPath);
    const QByteArray lockPath = path + ".lock";
    const TPathLock lock(lockPath);
    if (!lock.Held()) {
        FError = lock.Error();
        return TClaim::Failed;
    }
    // Between bind and listen a socket refuses connections just like an abandoned one; the lock
    // keeps another claim from probing it in that moment.
    if (!Listen(aPath)) {
        if (FError != EADDRINUSE)
            return TClaim::Failed;
        switch (Probe(path)) {
        case TProbe::Listening:
            return TClaim::Taken;
        case TProbe::Refused:
            ::unlink(path.constData());
            if (!Listen(aPath))
                return TClaim::Failed;
            break;
        case TProbe::Other:
            return TClaim::Failed;
        }
    }
    FLockPath = lockPath;
    return TClaim::Listening;
}

void TLocalListener::Close()
{
    if (FFd < 0)
        return;
    // Under the claim's lock: no start takes the path between the look and the removal.
    std::optional<TPathLock> lock;
    // Empty after a plain Listen, whose path is removed without a lock.
    if (!FLockPath.isEmpty())
        lock.emplace(FLockPath);
    // Only the socket this object made: one that took the path since stays.
    struct stat now
    {
    };
    if (::lstat(FPath.constData(), &now) == 0 && quint64(now.st_dev) == FDevice && quint64(now.st_ino) == FNode)
        ::unlink(FPath.constData());
    ::close(FFd);
    FFd = -1;
    FPath.clear();
    FLockPath.clear();
}
