#include "gui/tray/InstanceServer.h"

#include "platform/files/PathEntry.h"
#include "platform/net/LocalConnection.h"
#include "platform/text/Catalog.h"
#include "platform/system/Log.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>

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
    if (!TLocalConnection(aSocketPath).Refused())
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
        if (LocalPeerUserId(socket->socketDescriptor()) != CurrentUserId()) {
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
