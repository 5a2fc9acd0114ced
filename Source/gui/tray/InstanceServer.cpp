#include "gui/tray/InstanceServer.h"

#include "platform/files/PathEntry.h"
#include "platform/net/LocalConnection.h"
#include "platform/text/Catalog.h"
#include "platform/system/Log.h"

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int AnswerTimeoutMs = 5000;
constexpr int ReadTimeoutMs = 2000;

QString SystemError(int aError)
{
    return QString::fromLocal8Bit(std::strerror(aError));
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
    TLocalConnection socket(aSocketPath);
    if (!socket.Connected())
        return THandOverResult::NoneRunning;
    // The folder is the user's own; the peer is checked all the same.
    if (socket.PeerUserId() != CurrentUserId()) {
        aError = gettext(QStringLiteral("The program at %1 belongs to another user.")).arg(aSocketPath);
        return THandOverResult::Failed;
    }
    if (!socket.SendAll(aMessage, aError))
        return THandOverResult::Failed;
    const QByteArray answer = socket.ReceiveLine(64, AnswerTimeoutMs);
    if (answer == HandOverAccepted)
        return THandOverResult::Done;
    aError = gettext(QStringLiteral("The running Rouzel did not take the command line."));
    return THandOverResult::Failed;
}

namespace {

// One hand-over: its bytes until the message is whole, then the answer and
// the end of the connection. Deleted with its server at the latest.
class TConnection : public QObject
{
public:
    TConnection(int aFd, QObject* aParent, std::function<void(const THandOver&)> aHandedOver)
        : QObject(aParent), FFd(aFd), FNotifier(aFd, QSocketNotifier::Read, this), FHandedOver(std::move(aHandedOver))
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, &TConnection::Read);
        // A peer that never finishes its message does not keep the socket.
        QTimer::singleShot(ReadTimeoutMs, this, &TConnection::End);
    }
    ~TConnection() override { ::close(FFd); }

    void Read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0) {
                End();
                return;
            }
            FMessage.append(buffer, n);
            if (FMessage.endsWith("\nend\n") || FMessage.size() > MaxHandOverBytes)
                break;
        }
        if (!FMessage.endsWith("\nend\n") && FMessage.size() <= MaxHandOverBytes)
            return;
        const std::optional<THandOver> handOver = DecodeHandOver(FMessage);
        const QByteArray answer = handOver ? HandOverAccepted : QByteArrayLiteral("refused\n");
        // A few bytes into an empty socket: they fit, or the peer is gone.
        while (::send(FFd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
        End();
        if (!handOver) {
            qCWarning(RouzelLog) << "a malformed hand-over was refused";
            return;
        }
        // After the answer: the sends may open an error box.
        QMetaObject::invokeMethod(
            parent(), [handedOver = FHandedOver, value = *handOver] { handedOver(value); }, Qt::QueuedConnection);
    }

    void End()
    {
        FNotifier.setEnabled(false);
        deleteLater();
    }

private:
    int FFd;
    QSocketNotifier FNotifier;
    QByteArray FMessage;
    std::function<void(const THandOver&)> FHandedOver;
};

} // namespace

TInstanceServer::TInstanceServer(QObject* aParent) : QObject(aParent) {}

TInstanceServer::TInstanceServer(TLocalListener aListener, QObject* aParent)
    : QObject(aParent), FListener(std::move(aListener))
{
    Start();
}

// The socket goes with the program, so the next start finds none.
TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::Listen(const QString& aSocketPath)
{
    if (FListener.Claim(aSocketPath) != TLocalListener::TClaim::Listening)
        return false;
    Start();
    return true;
}

void TInstanceServer::Start()
{
    if (!FListener.Listening())
        return;
    FNotifier = std::make_unique<QSocketNotifier>(FListener.Descriptor(), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TInstanceServer::Accept);
}

bool TInstanceServer::Listening() const
{
    return FListener.Listening();
}

void TInstanceServer::Accept()
{
    for (int fd = FListener.Accept(); fd >= 0; fd = FListener.Accept()) {
        // Another user must never reach the window: its wakes would be ours.
        if (LocalPeerUserId(fd) != CurrentUserId()) {
            qCWarning(RouzelLog) << "a hand-over from another user was refused";
            ::close(fd);
            continue;
        }
        auto* connection =
            new TConnection(fd, this, [this](const THandOver& aHandOver) { emit HandedOver(aHandOver); });
        connection->Read();
    }
}
