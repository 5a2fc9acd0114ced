/*
 * Maps the first three bytes of a MAC to a maker's name, read from lists in either of two line
 * formats. Load and LoadText cut their input into lines, and ReadLine tells the format from each
 * line itself, so both kinds fill the same table. OuiOf makes the key for storing and for looking
 * up, which is why separators and case don't matter. Loading adds to the table, and a later line
 * for a prefix replaces an earlier one.
 */
#include "core/machines/OuiTable.h"

#include "platform/files/TextFile.h"
#include "platform/text/Catalog.h"

#include <QFile>

namespace {

// The first six hex digits as a number, other characters skipped: "00-22-72" gives 0x002272. With
// fewer than six it gives 0xFFFFFFFF, which no 24-bit prefix can equal.
quint32 OuiOf(const QString& aMac)
{
    quint32 value = 0;
    int digits = 0;
    for (const QChar c : aMac) {
        const int v = c.isDigit()                                    ? c.unicode() - u'0'
                      : (c.toUpper() >= u'A' && c.toUpper() <= u'F') ? c.toUpper().unicode() - u'A' + 10
                                                                     : -1;
        if (v < 0)
            continue;
        value = (value << 4) | quint32(v);
        if (++digits == 6)
            return value;
    }
    return 0xFFFFFFFF;
}

} // namespace

QStringList TOuiTable::DefaultFiles()
{
    return {QStringLiteral("/usr/share/ieee-data/oui.txt"), QStringLiteral("/usr/share/ieee-data/oui.csv")};
}

void TOuiTable::Load(const QStringList& aFiles)
{
    for (const QString& name : aFiles) {
        QFile file;
        if (!OpenRegularFile(file, name))
            continue;
        // A line at a time: the list is megabytes, and only the makers are kept.
        qint64 total = 0;
        QByteArray line;
        while (!file.atEnd()) {
            line = file.readLine(64 * 1024);
            // After a read error atEnd may stay false; leaving here avoids an endless loop, and
            // the error is raised below.
            if (line.isEmpty() && file.error() != QFileDevice::NoError)
                break;
            total += line.size();
            if (total > MaxTextFileSize)
                RaiseFileTooLarge(name);
            ReadLine(line);
        }
        if (file.error() != QFileDevice::NoError)
            throw EFileException(gettext(QStringLiteral("Unable to read %1: %2")).arg(name, file.errorString()));
        // Only the first file that opens is read.
        return;
    }
}

void TOuiTable::LoadText(const QByteArray& aText)
{
    qsizetype start = 0;
    while (start <= aText.size()) {
        qsizetype end = aText.indexOf('\n', start);
        if (end < 0)
            end = aText.size();
        ReadLine(QByteArrayView(aText).sliced(start, end - start));
        start = end + 1;
    }
}

void TOuiTable::ReadLine(QByteArrayView aLine)
{
    const QByteArrayView line = aLine.trimmed();
    // oui.txt: "00-22-72   (hex)\t\tAmerican Micro-Fuel Device Corp."
    const qsizetype hex = line.indexOf("(hex)");
    if (hex == 8 || (hex > 8 && line.at(2) == '-')) {
        const quint32 oui = OuiOf(QString::fromLatin1(line.first(8)));
        // 5 is the length of "(hex)"; trimming drops the tabs after it.
        const QString maker = QString::fromUtf8(line.sliced(hex + 5).trimmed());
        if (oui != 0xFFFFFFFF && !maker.isEmpty())
            FMakers.insert(oui, maker);
        return;
    }
    // oui.csv: "MA-L,002272,American Micro-Fuel Device Corp.,address"
    if (!line.startsWith("MA-L,") || line.size() < 12 || line.at(11) != ',')
        return;
    // The prefix fills positions 5 to 10, the comma checked above is at 11, and the maker starts
    // at 12.
    const quint32 oui = OuiOf(QString::fromLatin1(line.sliced(5, 6)));
    QByteArray maker;
    qsizetype i = 12;
    if (i < line.size() && line.at(i) == '"') {
        // In a quoted field commas belong to the name and a doubled quote stands for one: "A,
        // ""B"" C" gives A, "B" C.
        for (++i; i < line.size(); ++i) {
            if (line.at(i) == '"') {
                if (i + 1 < line.size() && line.at(i + 1) == '"')
                    maker += line.at(++i);
                else
                    break;
            } else {
                maker += line.at(i);
            }
        }
    } else {
        const qsizetype comma = line.indexOf(',', i);
        maker = line.sliced(i, comma < 0 ? line.size() - i : comma - i).toByteArray();
    }
    if (oui != 0xFFFFFFFF && !maker.trimmed().isEmpty())
        FMakers.insert(oui, QString::fromUtf8(maker.trimmed()));
}

QString TOuiTable::Maker(const QString& aMac) const
{
    // A text with too few digits finds nothing, as ReadLine stores no maker under 0xFFFFFFFF.
    return FMakers.value(OuiOf(aMac));
}
