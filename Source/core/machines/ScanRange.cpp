/*
 * Turns an address and prefix length into the first and last host to scan, in host byte order, and
 * applies this to each network that Ipv4Networks reports.
 */
#include "core/machines/ScanRange.h"

#include "platform/net/NetInterfaces.h"

TScanNetwork ScanRange(quint32 aAddress, int aPrefix, int aLargest)
{
    TScanNetwork network;
    network.Address = aAddress;
    network.Prefix = aPrefix;
    const int prefix = qMax(aPrefix, aLargest);
    network.Cut = aPrefix < aLargest;
    // Prefix 0 has its own case because shifting 32 bits by 32 is undefined; /22 gives the mask
    // 255.255.252.0.
    const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    const quint32 base = aAddress & mask;
    const quint32 top = base | ~mask;
    if (prefix >= 31) {
        // A /31 has two hosts and no broadcast; a /32 no other host at all.
        network.First = base;
        // First above Last marks an empty range, which LocalNetworks drops.
        network.Last = prefix == 32 ? base - 1 : top;
    } else {
        network.First = base + 1;
        network.Last = top - 1;
    }
    return network;
}

QString Ipv4Text(quint32 aAddress)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(aAddress >> 24)
        .arg((aAddress >> 16) & 255)
        .arg((aAddress >> 8) & 255)
        .arg(aAddress & 255);
}

QList<TScanNetwork> LocalNetworks()
{
    QList<TScanNetwork> networks;
    for (const TIpv4Network& found : Ipv4Networks()) {
        TScanNetwork network = ScanRange(found.Address, found.Prefix);
        network.Interface = found.Interface;
        if (network.Last >= network.First)
            networks.append(network);
    }
    return networks;
}
