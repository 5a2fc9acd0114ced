#pragma once

#include "Exception.h"

#include <QByteArray>
#include <QString>

// A transport failure; WakeUp shows its message in the status bar.
class ESocketError : public Exception
{
public:
    using Exception::Exception;
};

// One IPv4 UDP socket at a time, over plain system sockets. Opening binds
// to BoundIP (any address when empty) with a system-chosen port and switches
// broadcast on; the socket stays open until the next SetActive(false).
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

    // The destination address (host byte order) a host text stands for.
    static quint32 ResolveHost(const QString& aHost);

private:
    void SetBroadcastOption(bool aOn);

    qintptr FSocket;
    QString FBoundIP;
    bool FBroadcastEnabled = false;
};
