// Any bytes as an MO file: refused or read, never a crash, and a refused file
// gives no texts.
#include "platform/text/MoCatalog.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    TMoCatalog catalog;
    const auto status = catalog.LoadFromBytes(QByteArrayView(aData, qsizetype(aSize)));
    if (status != TMoCatalog::TStatus::Ok && catalog.Count() != 0)
        std::abort();
    if (!catalog.Find(QString()).isNull())
        std::abort();
    for (const char* text : {"Close", "Packet sent to %s", "Socket-Fehler # %d: %s", "a"}) {
        (void)catalog.Find(QString::fromLatin1(text));
        for (const quint64 n : {quint64(0), quint64(1), quint64(2), ~quint64(0)})
            (void)catalog.FindPlural(QString::fromLatin1(text), n);
    }
    // The plural rule never picks a form outside the header's count.
    for (const quint64 n : {quint64(0), quint64(1), quint64(2), ~quint64(0)})
        if (catalog.PluralIndex(n) < 0 || catalog.PluralIndex(n) > 1)
            std::abort();
    return 0;
}
