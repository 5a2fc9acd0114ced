#pragma once

#include <QtGlobal>

// Empty UDP datagrams to the discard port of IPv4 addresses: each makes the
// kernel resolve its address, which is all they are for.
class TEmptyDatagrams
{
public:
    TEmptyDatagrams() = default;
    ~TEmptyDatagrams();
    TEmptyDatagrams(const TEmptyDatagrams&) = delete;
    TEmptyDatagrams& operator=(const TEmptyDatagrams&) = delete;

    // Sends one to aAddress (host byte order); whether it left.
    bool Send(quint32 aAddress);

private:
    int FSocket = -1;
};
