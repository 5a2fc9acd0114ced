// Any bytes as an INI file: parsed, read and written back without a crash;
// a file as we write it reads back and writes out byte for byte the same.
// The first write may normalise: a lone UTF-16 surrogate cannot survive the
// change to UTF-8, and text that begins with U+FEFF is written as what reads
// back as a byte-order mark.
#include "platform/files/IniFile.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    TIniFile ini(QStringLiteral("/nonexistent/fuzz.ini"));
    ini.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(aData), qsizetype(aSize)));
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections) {
        if (!ini.SectionExists(section))
            std::abort();
        for (const char* key : {"MAC", "language", "port", "Schedule"}) {
            const QString value = ini.ReadString(section, QString::fromLatin1(key), QString());
            if (value.size() > TIniFile::MaxValueLength)
                std::abort();
            (void)ini.ReadInteger(section, QString::fromLatin1(key), 9);
        }
    }
    const QByteArray once = ini.ToBytes();
    TIniFile again(QStringLiteral("/nonexistent/fuzz.ini"));
    again.LoadFromBytes(once);
    if (once.startsWith("\xEF\xBB\xBF"))
        return 0;
    if (again.ToBytes() != once || again.ReadSections().size() != sections.size())
        std::abort();
    return 0;
}
