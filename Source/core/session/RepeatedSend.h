#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class TConfig;
class TRouzelFavouriteItem;
class TStartPara;
class TUdpBatch;

// Where one datagram goes, and from which local address (empty: any).
struct TPacketWay
{
    QString Host;
    quint16 Port = 0;
    QString BoundIp;
};

// The later packets of repeated wakes. The first packet of a wake goes out
// as any other; the rest are sent from here, aIntervalMs apart, so a window
// never waits for them: with an event loop (a QCoreApplication) a timer
// sends them, without one Drain does, before the program ends.
class TRepeatedSends
{
public:
    // Sends one datagram; raises Exception when it cannot.
    using TSender = std::function<void(const QByteArray& aPacket, const TPacketWay& aWay)>;
    // Without a sender of its own, it sends over UDP sockets it keeps.
    explicit TRepeatedSends(TSender aSender = {});
    ~TRepeatedSends();
    TRepeatedSends(const TRepeatedSends&) = delete;
    TRepeatedSends& operator=(const TRepeatedSends&) = delete;

    // aMore packets more of aPacket along each of aWays, the first
    // aIntervalMs from now and each next aIntervalMs after it. aFailed hears
    // of the first send that fails, after which the wake sends no more.
    void Add(const QByteArray& aPacket, const QList<TPacketWay>& aWays, int aMore, int aIntervalMs,
             std::function<void(const QString&)> aFailed);
    // Wakes with packets still to send.
    qsizetype Pending() const { return qsizetype(FWakes.size()); }
    // Where no event loop sends them: sends every packet left at its time,
    // sleeping in between, and returns once the last has left. With an event
    // loop it leaves them to the timer.
    void Drain();

private:
    // Sends what is due now; returns the milliseconds until the next is
    // due, or -1 when nothing is left.
    qint64 SendDue();
    void Arm();

    struct TWake
    {
        QByteArray Packet;
        QList<TPacketWay> Ways;
        int Left;
        int IntervalMs;
        qint64 DueMs;
        std::function<void(const QString&)> Failed;
    };
    std::vector<TWake> FWakes;
    TSender FSender;
    std::unique_ptr<TUdpBatch> FSockets;
    std::unique_ptr<QTimer> FTimer;
    QElapsedTimer FClock;
};

// How many packets a wake of aFavourite (null: a plain MAC) sends: its own
// count, else the settings' (one without settings); and the milliseconds
// between them.
int PacketCount(const TRouzelFavouriteItem* aFavourite, const TConfig* aConfig);
int PacketInterval(const TConfig* aConfig);
// The status text of a wake of aMac that sent aCount packets.
QString PacketSentText(const QString& aMac, int aCount);

// -repeat and -interval of a command line: while it lives, they stand for
// the settings' values (a favourite's own count still wins over them).
class TCommandLineRepeat
{
public:
    TCommandLineRepeat(TConfig* aConfig, const TStartPara& aParams);
    ~TCommandLineRepeat();
    TCommandLineRepeat(const TCommandLineRepeat&) = delete;
    TCommandLineRepeat& operator=(const TCommandLineRepeat&) = delete;

private:
    TConfig* FConfig;
    int FRepeat = 0;
    int FInterval = 0;
};
