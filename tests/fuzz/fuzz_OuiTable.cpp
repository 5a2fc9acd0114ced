// Any bytes as a maker list (oui.txt or oui.csv): read without a crash, at
// most one maker a line, and no maker is an empty text.
#include "core/machines/OuiTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    const QByteArray text(reinterpret_cast<const char*>(aData), qsizetype(aSize));
    TOuiTable table;
    table.LoadText(text);
    if (table.Count() > text.count('\n') + 1)
        std::abort();
    for (const char* mac : {"00:22:72:01:02:03", "a4-5e-60-ff-ff-ff", "00:00:00:00:00:00", "", "zz"}) {
        const QString maker = table.Maker(QString::fromLatin1(mac));
        if (!maker.isNull() && maker.trimmed().isEmpty())
            std::abort();
    }
    return 0;
}
