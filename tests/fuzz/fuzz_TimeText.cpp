// Any text as a schedule time, under a few locales that write times in very
// different ways: refused or read, never undefined behaviour, and a time read
// is written and read back as the same time. The first byte picks the
// locale.
#include "platform/text/TimeText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    static const TLongTimeFormat formats[] = {
        TLongTimeFormat(QLocale(QStringLiteral("de_DE"))), TLongTimeFormat(QLocale(QStringLiteral("en_US"))),
        TLongTimeFormat(QLocale(QStringLiteral("ko_KR"))), TLongTimeFormat(QLocale(QStringLiteral("ar_EG"))),
        TLongTimeFormat(QLocale(QStringLiteral("fi_FI")))};
    if (aSize == 0)
        return 0;
    // The rest is the text, as UTF-8 and as UTF-16.
    const TLongTimeFormat& format = formats[aData[0] % std::size(formats)];
    const QByteArrayView bytes(aData + 1, qsizetype(aSize - 1));
    QString utf16(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), bytes.data(), size_t(utf16.size()) * sizeof(QChar)); // the bytes need not be aligned
    const QString texts[] = {QString::fromUtf8(bytes), utf16};
    for (const QString& text : texts) {
        const auto time = format.Parse(text);
        if (!time)
            continue;
        if (!time->isValid() || format.Parse(format.Format(*time)) != time)
            std::abort();
    }
    return 0;
}
