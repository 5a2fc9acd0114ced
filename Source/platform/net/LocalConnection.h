#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

// A connection to a local (Unix domain) stream socket, closed with the
// object. Blocking, for the short exchanges of a start handing over to the
// running program.
class TLocalConnection
{
public:
    explicit TLocalConnection(const QString& aPath);
    ~TLocalConnection();
    TLocalConnection(const TLocalConnection&) = delete;
    TLocalConnection& operator=(const TLocalConnection&) = delete;

    bool Connected() const { return FFd >= 0; }
    // Nobody accepts at the path: a socket a killed program left.
    bool Refused() const;
    // The user at the other end, or -1.
    qint64 PeerUserId() const;
    // Sends all of aData; false with the system's reason in aError.
    bool SendAll(const QByteArray& aData, QString& aError);
    // What arrives until a line break, aLimit bytes, the peer's end or
    // aTimeoutMs without anything new.
    QByteArray ReceiveLine(qsizetype aLimit, int aTimeoutMs);
    // Appends what has arrived to aInto, without waiting, until it holds
    // aLimit bytes; false once the peer has ended or the connection failed.
    bool ReceiveWaiting(QByteArray& aInto, qsizetype aLimit);
    int Descriptor() const { return FFd; }

private:
    friend class TLocalListener;
    struct TAccepted
    {
        int Fd;
    };
    explicit TLocalConnection(TAccepted aAccepted) : FFd(aAccepted.Fd) {}

    int FFd = -1;
    int FError = 0;
};

// The user at the other end of the connected local socket aDescriptor, or -1.
qint64 LocalPeerUserId(qintptr aDescriptor);

// A local stream socket listening at a path, without blocking. Closing it
// (or the object's end) removes the path it made, and only while the socket
// there is still its own.
class TLocalListener
{
public:
    TLocalListener() = default;
    ~TLocalListener() { Close(); }
    TLocalListener(TLocalListener&& aOther) noexcept;
    TLocalListener& operator=(TLocalListener&&) = delete;
    TLocalListener(const TLocalListener&) = delete;
    TLocalListener& operator=(const TLocalListener&) = delete;

    // False with the system's error number in Error(): EADDRINUSE when
    // something is at the path already.
    bool Listen(const QString& aPath);

    enum class TClaim
    {
        Listening, // the path is ours now
        Taken,     // a program listens there
        Failed     // no socket can be made there: Error() says why
    };
    // Listens at aPath unless a program does already; a socket nobody
    // accepts on (a killed program's) is replaced. Decided under a lock on
    // the file aPath.lock, which the removal of the path takes too, so that
    // of claims made at once exactly one listens.
    TClaim Claim(const QString& aPath);
    bool Listening() const { return FFd >= 0; }
    int Error() const { return FError; }
    // The system's description of Error().
    QString ErrorText() const;
    int Descriptor() const { return FFd; }
    // The next waiting connection, non-blocking; none when none waits
    // (Error() 0) or the system gave none (Error() says why: EMFILE when
    // the program has no descriptors left).
    std::unique_ptr<TLocalConnection> Accept();
    void Close();

private:
    int FFd = -1;
    int FError = 0;
    QByteArray FPath;
    QByteArray FLockPath;           // set by Claim
    quint64 FDevice = 0, FNode = 0; // of the socket file it made
};
