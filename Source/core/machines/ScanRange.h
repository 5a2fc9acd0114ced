#pragma once

#include <QList>
#include <QString>

// One IPv4 network of this machine and the addresses a scan covers in it.
struct TScanNetwork
{
    QString Interface;
    quint32 Address = 0; // ours, host byte order
    int Prefix = 0;
    quint32 First = 0; // the hosts to provoke, ours left out while sending
    quint32 Last = 0;
    bool Cut = false; // larger than LargestPrefix: only the block around us
};

// The hosts of aAddress/aPrefix, or of the /aLargest block around aAddress
// when the network is larger; without the network and broadcast addresses
// where the block has them. Last < First when there is no other host.
TScanNetwork ScanRange(quint32 aAddress, int aPrefix, int aLargest = 22);
// Every up, non-loopback IPv4 network of this machine with another host in it.
QList<TScanNetwork> LocalNetworks();
QString Ipv4Text(quint32 aAddress);
