#pragma once

#include "platform/system/Exception.h"

#include <QList>
#include <QString>

class ENeighbourTableException : public Exception
{
public:
    using Exception::Exception;
};

// The kernel's states of a neighbour entry (NUD_*), as far as we tell them apart.
enum class TNeighbourState
{
    None,
    Incomplete,
    Reachable,
    Stale,
    Delay,
    Probe,
    Failed,
    NoArp,
    Permanent
};

// One entry of the neighbour table (ARP for IPv4, NDP for IPv6).
struct TNeighbour
{
    QString Address; // numeric, as inet_ntop writes it
    QString Mac;     // upper case with colons; empty when the entry has none
    TNeighbourState State = TNeighbourState::None;
    int Family = 0; // AF_INET or AF_INET6
    int InterfaceIndex = 0;
    qint64 ConfirmedMsAgo = -1; // since the kernel last confirmed Mac; -1 when not told
};

// The link-layer address was confirmed at some time: the entry names a machine.
bool NeighbourHasMachine(TNeighbourState aState);
QString NeighbourStateName(TNeighbourState aState);
// The state for the kernel's NUD_* bits; the strongest bit wins.
TNeighbourState NeighbourStateFromBits(unsigned aBits);
// Upper case with colons for six bytes, else an empty text.
QString MacText(const unsigned char* aBytes, int aLength);

// Reads one receive of a neighbour dump (netlink messages) into aTable: true
// when it ended the dump. A message that does not fit ends the receive;
// raises ENeighbourTableException for the kernel's error message.
bool ParseNeighbourMessages(const char* aData, qsizetype aLength, QList<TNeighbour>& aTable);

// The whole neighbour table, IPv4 and IPv6, read over rtnetlink (no root
// needed). Raises ENeighbourTableException when the kernel cannot be asked;
// elsewhere than Linux the table is empty.
QList<TNeighbour> ReadNeighbourTable();

// The kernel's news of neighbour entries as they change (RTM_NEWNEIGH on the
// RTNLGRP_NEIGH group of rtnetlink; no root needed): a machine that answers
// address resolution is seen the moment it does, not at the next read of the
// whole table. Elsewhere than Linux there is never any news.
class TNeighbourEvents
{
public:
    // Raises ENeighbourTableException when the kernel cannot be asked.
    TNeighbourEvents();
    ~TNeighbourEvents();
    TNeighbourEvents(const TNeighbourEvents&) = delete;
    TNeighbourEvents& operator=(const TNeighbourEvents&) = delete;

    // Waits up to aTimeoutMs (0: not at all) for news and returns the entries
    // that changed, in the kernel's order; empty when the time ran out.
    QList<TNeighbour> Read(int aTimeoutMs);
    // News was lost because too much came at once: whoever needs all of it
    // reads the table again. Reset by reading it.
    bool TakeOverflow();

private:
    int FFd = -1;
    bool FOverflow = false;
};
