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

namespace {

constexpr int AnswerTimeoutMs = 5000;
constexpr int ReadTimeoutMs = 2000;
// After the system gave no connection (no descriptors left, say): asked
// again after this long, not at once and for ever.
constexpr int AcceptPauseMs = 100;
// Refusals are logged at most once in this time; the rest are counted.
constexpr qint64 WarningIntervalMs = 60000;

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

// One hand-over: its bytes until the message is whole, then the answer and
// the end of the connection. Deleted with its server at the latest.
class TInstanceServer::TConnection : public QObject
{
public:
    TConnection(std::unique_ptr<TLocalConnection> aConnection, TInstanceServer* aServer)
        : QObject(aServer), FServer(aServer), FConnection(std::move(aConnection)),
          FNotifier(FConnection->Descriptor(), QSocketNotifier::Read)
    {
        connect(&FNotifier, &QSocketNotifier::activated, this, &TConnection::Read);
        // A peer that never finishes its message does not keep the socket.
        QTimer::singleShot(ReadTimeoutMs, this, &TConnection::End);
    }

    void Read()
    {
        if (!FConnection)
            return;
        const bool open = FConnection->ReceiveWaiting(FMessage, MaxHandOverBytes + 1);
        if (!FMessage.endsWith("\nend\n") && FMessage.size() <= MaxHandOverBytes) {
            if (!open)
                End();
            return;
        }
        const std::optional<THandOver> handOver = DecodeHandOver(FMessage);
        const QByteArray answer = handOver ? HandOverAccepted : QByteArrayLiteral("refused\n");
        // A few bytes into an empty socket: they fit, or the peer is gone.
        QString ignored;
        FConnection->SendAll(answer, ignored);
        TInstanceServer* server = FServer;
        End();
        if (!handOver) {
            server->Warn(QStringLiteral("a malformed hand-over was refused"));
            return;
        }
        // After the answer: the sends may open an error box.
        QMetaObject::invokeMethod(
            server, [server, value = *handOver] { emit server->HandedOver(value); }, Qt::QueuedConnection);
    }

    // Closes the connection now, so that its descriptor is free at once.
    void End()
    {
        if (!FConnection)
            return;
        FNotifier.setEnabled(false);
        FConnection.reset();
        FServer->Forget(this);
        deleteLater();
    }

private:
    TInstanceServer* FServer;
    std::unique_ptr<TLocalConnection> FConnection;
    QSocketNotifier FNotifier;
    QByteArray FMessage;
};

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
    while (std::unique_ptr<TLocalConnection> peer = FListener.Accept()) {
        // Another user must never reach the window: its wakes would be ours.
        if (peer->PeerUserId() != CurrentUserId()) {
            Warn(QStringLiteral("a hand-over from another user was refused"));
            continue;
        }
        // Idle connections must not take every descriptor: the newest, most
        // likely a start that sends at once, pushes the oldest out.
        if (FConnections.size() >= MaxHandOverConnections)
            FConnections.front()->End();
        auto* connection = new TConnection(std::move(peer), this);
        FConnections.append(connection);
        connection->Read();
    }
    if (FListener.Error() != 0 && FNotifier) {
        // The connection stays waiting; asking again at once would only spin.
        FNotifier->setEnabled(false);
        QTimer::singleShot(AcceptPauseMs, this, [this] {
            if (FNotifier)
                FNotifier->setEnabled(true);
        });
    }
}

void TInstanceServer::Forget(TConnection* aConnection)
{
    FConnections.removeOne(aConnection);
}

void TInstanceServer::Warn(const QString& aText)
{
    if (FWarned.isValid() && FWarned.elapsed() < WarningIntervalMs) {
        ++FUnwarned;
        return;
    }
    if (FUnwarned > 0)
        qCWarning(RouzelLog).noquote()
            << QStringLiteral("%1 (and %2 more refused since the last warning)").arg(aText).arg(FUnwarned);
    else
        qCWarning(RouzelLog).noquote() << aText;
    FWarned.start();
    FUnwarned = 0;
}
