// Any bytes as one receive of a neighbour-table dump: read or refused, never
// a read past the receive, and every entry read names an address.
#include "platform/net/Neighbours.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    // A copy of exactly the size received, so that a read past its end is seen.
    const std::unique_ptr<char[]> receive(new char[aSize ? aSize : 1]);
    std::copy(aData, aData + aSize, receive.get());
    QList<TNeighbour> table;
    try {
        ParseNeighbourMessages(receive.get(), qsizetype(aSize), table);
    } catch (const ENeighbourTableException&) {
        // The kernel's error message: refused with a text.
    }
    for (const TNeighbour& entry : table)
        if (entry.Address.isEmpty() || (!entry.Mac.isEmpty() && entry.Mac.size() != 17))
            std::abort();
    return 0;
}
