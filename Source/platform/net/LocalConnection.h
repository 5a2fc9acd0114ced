#pragma once

#include <QByteArray>
#include <QString>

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

private:
    int FFd = -1;
    int FError = 0;
};

// The user at the other end of the connected local socket aDescriptor, or -1.
qint64 LocalPeerUserId(qintptr aDescriptor);

// A local stream socket listening at a path, without blocking. Closing it
// (or the object's end) removes the path it made.
class TLocalListener
{
public:
    TLocalListener() = default;
    ~TLocalListener() { Close(); }
    TLocalListener(const TLocalListener&) = delete;
    TLocalListener& operator=(const TLocalListener&) = delete;

    // False with the system's error number in Error(): EADDRINUSE when
    // something is at the path already.
    bool Listen(const QString& aPath);
    bool Listening() const { return FFd >= 0; }
    int Error() const { return FError; }
    int Descriptor() const { return FFd; }
    // The next waiting connection, non-blocking and closed on exec; -1 when
    // none waits.
    int Accept();
    void Close();

private:
    int FFd = -1;
    int FError = 0;
    QByteArray FPath;
};
