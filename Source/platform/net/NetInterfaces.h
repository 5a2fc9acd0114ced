#pragma once

#include <QList>
#include <QString>

// One address of a network interface of this machine.
struct TInterfaceAddress
{
    QString Interface; // its name, "eth0"
    QString Address;   // numeric; a link-local IPv6 address carries "%" and the interface
    QString Broadcast; // the directed broadcast address; empty where there is none
};

// The IPv4 addresses of interfaces that are up, not loopback and can
// broadcast, each with its interface's broadcast address: where a wake on
// every interface goes.
QList<TInterfaceAddress> BroadcastAddresses();

// Every address of every interface, IPv4 and IPv6, in the system's order:
// the addresses a socket can be bound to.
QList<TInterfaceAddress> InterfaceAddresses();

// One IPv4 network of an interface that is up and not loopback.
struct TIpv4Network
{
    QString Interface;
    quint32 Address = 0; // ours, host byte order
    int Prefix = 0;      // the netmask's bits
};
// Every such network, in the system's order.
QList<TIpv4Network> Ipv4Networks();
