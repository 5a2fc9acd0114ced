#pragma once

#include "platform/net/SocketAddress.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

// The system's resolver (getaddrinfo, getnameinfo), forward and reverse.

// What a forward look-up found.
struct THostLookup
{
    QList<TSocketAddress> Addresses; // in the resolver's order; empty when it failed
    int Error = 0;                   // the resolver's code (EAI_...), 0 when found
    QString ErrorText;               // why it failed, in the active language
};

// The sockets an answer is meant for: the resolver lists an address once
// for each kind of socket unless told which.
enum class TSocketKind
{
    Stream,
    Datagram
};

// The addresses aHost stands for; aFamily is AF_INET or AF_INET6 to limit
// them, 0 for either. aNumericOnly takes a numeric address only, never asking
// a name service. Ports are 0.
THostLookup LookUpHost(const QString& aHost, int aFamily = 0, TSocketKind aKind = TSocketKind::Stream,
                       bool aNumericOnly = false);

// The name the resolver gives aAddress; empty when it has none.
QString LookUpName(const TSocketAddress& aAddress);

// Reverse look-ups on a few threads of their own, each begun when asked;
// one that has not answered within its time stays nameless, and the threads
// finish on their own.
class TNameLookups
{
public:
    // aWaitMs: how long the last look-up begun may take.
    explicit TNameLookups(int aWaitMs);
    ~TNameLookups();
    TNameLookups(const TNameLookups&) = delete;
    TNameLookups& operator=(const TNameLookups&) = delete;

    // A numeric IPv4 or IPv6 address.
    void Start(const QString& aAddress);
    // Waits until every look-up has answered or had its time, or aCancelled;
    // the names by address, empty for those without one.
    QHash<QString, QString> Wait(const std::atomic<bool>& aCancelled);

private:
    struct TShared;
    static void Work(std::shared_ptr<TShared> aShared);

    std::shared_ptr<TShared> FShared;
    int FWaitMs;
    qint64 FStartedMs = -1; // on the steady clock, at the first Start
    qint64 FDeadline = 0;   // since FStartedMs
};
