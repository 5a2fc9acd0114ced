#pragma once

#include "core/session/SingleInstance.h"
#include "platform/net/LocalConnection.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

// Makes aFolder (the sockets' folder) if needed and checks that it is a
// directory of this user's that no one else may enter (mode 0700, corrected
// when it is ours). Only then may a socket in it be trusted; aError says why not.
bool PrepareSocketFolder(const QString& aFolder, QString& aError);

// What a windowed start's attempt to hand over came to.
enum class THandOverResult
{
    NoneRunning, // nobody listens (or no socket): start a window of its own
    Done,        // the running program took it: exit 0
    Failed       // it is there but refused or did not answer: aError says what
};
// Hands aMessage to the program listening at aSocketPath and waits for its
// answer. Plain sockets: it runs before any application object exists.
THandOverResult HandOverToRunning(const QString& aSocketPath, const QByteArray& aMessage, QString& aError);

// The most hand-overs under way at once: a new one beyond ends the oldest.
constexpr qsizetype MaxHandOverConnections = 16;

// The running program's side: listens at the folder's socket and hands each
// well-formed message of a process of the same user on as HandedOver.
class TInstanceServer : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceServer(QObject* aParent = nullptr);
    // Serves aListener, claimed before the application object existed.
    explicit TInstanceServer(TLocalListener aListener, QObject* aParent = nullptr);
    ~TInstanceServer() override;

    // Claims aSocketPath (see TLocalListener::Claim) and serves it; a socket
    // left by a dead process is taken over. False when another program
    // listens there or the socket cannot be made.
    bool Listen(const QString& aSocketPath);
    bool Listening() const;

signals:
    void HandedOver(const THandOver& aHandOver);

private:
    class TConnection;

    void Start();
    void Accept();
    void Forget(TConnection* aConnection);
    // Logs a refusal, at most one a minute: others' floods must not fill the log.
    void Warn(const QString& aText);

    TLocalListener FListener;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QList<TConnection*> FConnections; // the oldest first
    QElapsedTimer FWarned;
    int FUnwarned = 0;
};
