#pragma once

#include "platform/net/SocketAddress.h"
#include "platform/system/Exception.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// A transport failure; WakeUp shows its message in the status bar.
class ESocketError : public Exception
{
public:
    using Exception::Exception;
};

// One UDP socket at a time, over plain system sockets. Opening binds to
// BoundIP (any address when empty) with a system-chosen port and switches
// broadcast on; the bound address's family is the socket's family, IPv4 when
// none is bound, and an unbound socket is opened anew as IPv6 when the
// destination is IPv6. The socket stays open until the next SetActive(false).
class TUdpClient
{
public:
    TUdpClient();
    ~TUdpClient();
    TUdpClient(const TUdpClient&) = delete;
    TUdpClient& operator=(const TUdpClient&) = delete;

    bool Active() const;
    void SetActive(bool aActive);
    void SetBoundIP(const QString& aBoundIP) { FBoundIP = aBoundIP; }
    const QString& BoundIP() const { return FBoundIP; }
    void SetBroadcastEnabled(bool aEnabled) { FBroadcastEnabled = aEnabled; }
    bool BroadcastEnabled() const { return FBroadcastEnabled; }

    // Sends aData as one datagram to aHost:aPort.
    void Broadcast(const QByteArray& aData, quint16 aPort, const QString& aHost);
    // Sends aData as one datagram to aTo over the open socket as it stands:
    // for a socket opened with broadcast enabled, whose family is aTo's.
    void Send(const QByteArray& aData, const TSocketAddress& aTo);
    // AF_INET or AF_INET6 while open.
    int Family() const { return FFamily; }

    // The destination a host text stands for (port 0). aFamily limits the
    // resolver to AF_INET or AF_INET6; AF_UNSPEC (0) prefers an IPv4 answer.
    static TSocketAddress ResolveHost(const QString& aHost, int aFamily = 0);

private:
    friend class TUdpBatch;
    void Open(int aFamily);
    void SetBroadcastOption(bool aOn);
    qint64 SendDatagram(const QByteArray& aData, const TSocketAddress& aTo);

    qintptr FSocket;
    int FFamily = 0;
    QString FBoundIP;
    bool FBroadcastEnabled = false;
};

// The sends of a batch (the favourites woken at start, -fav), each as
// TUdpClient sends one and with the same errors, over one socket per local
// address and family kept open for the whole batch: a datagram then costs
// one system call instead of seven, and a queue of them a fraction of one.
// Closes its sockets when destroyed; what still waits then is not sent.
class TUdpBatch
{
public:
    TUdpBatch() = default;
    ~TUdpBatch();
    TUdpBatch(const TUdpBatch&) = delete;
    TUdpBatch& operator=(const TUdpBatch&) = delete;

    // Sends aData as one datagram to aHost:aPort from aBoundIP (any local
    // address when empty); raises ESocketError as TUdpClient does.
    void Send(const QByteArray& aData, quint16 aPort, const QString& aHost, const QString& aBoundIP);
    // The same, but the datagram waits for Flush, which hands many to the
    // system at once (sendmmsg) where there is such a call: opening the
    // socket and resolving the host raise here, the send's own errors come
    // from Flush. False when it was sent at once instead.
    bool Queue(const QByteArray& aData, quint16 aPort, const QString& aHost, const QString& aBoundIP);
    // Sends every waiting datagram, in the order queued, and calls aFailed
    // with the place in that order and the error text of each that failed.
    void Flush(const std::function<void(qsizetype, const QString&)>& aFailed);

private:
    TUdpClient& Client(const QString& aBoundIP, int aFamily);
    TSocketAddress Resolve(const QString& aHost, int aFamily);
    TUdpClient& Prepare(quint16 aPort, const QString& aHost, const QString& aBoundIP, TSocketAddress& aTo);

    struct TWaiting
    {
        TUdpClient* Client;
        QByteArray Data;
        TSocketAddress To;
    };
    std::vector<TWaiting> FWaiting;

    std::map<std::pair<QString, int>, std::unique_ptr<TUdpClient>> FClients;
    QHash<QString, TSocketAddress> FResolved[3]; // by the family asked for: any, IPv4, IPv6
};
