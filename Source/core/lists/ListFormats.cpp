/*
 * Turns the bytes of a machine list into rows, each holding a checked favourite or the reason it
 * cannot be one. ReadList decodes the text, refuses control characters, settles the format when
 * the caller gave none and hands the text to that format's reader. The reader cuts it into TValues
 * arrays indexed by TField, and MakeRow checks these and sets them on a favourite. Malformed input
 * raises EListException with a line number counted from 1, and the rows read so far are lost; a
 * row without a MAC is merely marked in Skip. ReadListBytes fetches the bytes beforehand and
 * limits their size.
 */
#include "core/lists/ListFormats.h"

#include "core/values/MachineAddress.h"
#include "core/values/ValueChecks.h"
#include "platform/files/TextFile.h"
#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"
#include "platform/text/TimeText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <array>
#include <cstdio>

namespace {

// Same order as TListFormat: ListFormatName indexes it with the enumerator and ListFormatNamed
// casts the index back. A new format needs its name at the same position, and the loop bound there
// raised.
const QString FormatNames[] = {QStringLiteral("ethers"), QStringLiteral("wakeonlan"), QStringLiteral("csv"),
                               QStringLiteral("json"), QStringLiteral("scan")};

// Does not return, so CheckedMac and Flag can end on it without a value. Lines count from 1;
// readers that loop over an index pass i + 1.
[[noreturn]] void Malformed(qsizetype aLine, const QString& aWhat)
{
    throw EListException(gettext(QStringLiteral("line %1: %2")).arg(aLine).arg(aWhat));
}

// ASCII only, where QChar::isDigit would also accept the digits of other scripts.
bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A MAC as lists write it: six groups of one or two hex digits parted by
// ':' or '-' (ethers and arp leave out leading zeros), or twelve digits in
// a row; in the favourites' form, letters and separators as written. Null
// when it is none.
QString ListMac(QStringView aText)
{
    const QStringView text = aText.trimmed();
    // Twelve digits get colons: "001122aabbcc" becomes "00:11:22:aa:bb:cc".
    if (text.size() == 12 && std::all_of(text.begin(), text.end(), IsHexDigit)) {
        QString mac;
        for (qsizetype i = 0; i < 12; i += 2)
            mac += (i ? QStringLiteral(":") : QString()) + text.mid(i, 2).toString();
        return mac;
    }
    QString mac;
    qsizetype groups = 0, digits = 0;
    QChar separator;
    for (const QChar c : text) {
        if (IsHexDigit(c)) {
            // A third digit in a row ends it, so eleven or thirteen digits without separators are
            // refused here too.
            if (++digits > 2)
                return QString();
            continue;
        }
        // No digits before a separator means a leading or doubled one. The first separator seen
        // binds the rest, so "00:11-22" fails at the '-'.
        if ((c != u':' && c != u'-') || digits == 0 || (!separator.isNull() && c != separator))
            return QString();
        separator = c;
        ++groups;
        digits = 0;
    }
    // groups counts separators, so five of them make six groups; digits is 0 when the text ends in
    // a separator. Empty text fails here with no groups.
    if (groups != 5 || digits == 0)
        return QString();
    // Pads single digits: "0:1:2:a:b:c" becomes "00:01:02:0a:0b:0c".
    for (const QStringView group : text.split(separator))
        mac += (mac.isEmpty() ? QString() : QString(separator)) +
               (group.size() == 1 ? QStringLiteral("0") : QString()) + group.toString();
    CheckMac(mac);
    return mac;
}

// ListMac with its null turned into an error. RecogniseListFormat calls ListMac itself, because
// there a word that is no MAC is an answer and not a fault.
QString CheckedMac(qsizetype aLine, QStringView aText)
{
    const QString mac = ListMac(aText);
    if (mac.isNull())
        Malformed(aLine, gettext(QStringLiteral("\"%1\" is not a MAC address")).arg(aText.trimmed().toString()));
    return mac;
}

// Control characters other than line breaks and tabs: no list of machines
// holds them, a binary file soon does.
void RefuseBinary(const QString& aText)
{
    // Counted along so that the error names the line the character stands on.
    qsizetype line = 1;
    for (const QChar c : aText) {
        const char16_t u = c.unicode();
        // Tab, carriage return and form feed pass; NUL, DEL (0x7F) and the range 0x80 to 0x9F do
        // not.
        if (u == u'\n')
            ++line;
        else if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\f') || (u >= 0x7F && u < 0xA0))
            Malformed(line, gettext(QStringLiteral("the file holds binary data, not a list of machines")));
    }
}

// The fields a row may carry, as CSV columns and JSON keys name them.
enum TField
{
    // The values index TValues and the table in FieldNames, so a field added here needs its names
    // at the same place there.
    FName,
    FMac,
    FAddress,
    FHost,
    FPort,
    FGroups,
    FPassword,
    FRepeat,
    FSendOnStart,
    FSendOnSchedule,
    FSchedule,
    FRelay,
    FShutdown,
    FShutdownCommand,
    // Not a field but their number; it must stay last, as it sizes the arrays and ends the loops
    // over fields.
    FieldCount
};
using TValues = std::array<QString, FieldCount>;

// Each field's names, the first as -export writes it.
const QStringList& FieldNames(int aField)
{
    // Built once and handed out by reference. The first name of a row also appears in Flag's error
    // message.
    static const std::array<QStringList, FieldCount> names = {
        QStringList{QStringLiteral("Name"), QStringLiteral("Computer Name"), QStringLiteral("Host Name")},
        QStringList{QStringLiteral("MAC"), QStringLiteral("MAC Address")},
        QStringList{QStringLiteral("Address"), QStringLiteral("IP"), QStringLiteral("IP Address")},
        QStringList{QStringLiteral("Host"), QStringLiteral("Broadcast")},
        QStringList{QStringLiteral("Port")},
        QStringList{QStringLiteral("Groups"), QStringLiteral("Group")},
        QStringList{QStringLiteral("Password")},
        QStringList{QStringLiteral("Repeat")},
        QStringList{QStringLiteral("SendOnStart")},
        QStringList{QStringLiteral("SendOnSchedule")},
        QStringList{QStringLiteral("Schedule")},
        QStringList{QStringLiteral("Relay")},
        QStringList{QStringLiteral("Shutdown")},
        QStringList{QStringLiteral("ShutdownCommand")},
    };
    return names[size_t(aField)];
}

// Gives the TField of a column or key, or -1 for an unknown one, which ReadCsv and ReadJson pass
// over. "IP" and "Address" both give FAddress.
int FieldNamed(QStringView aName)
{
    const QStringView name = aName.trimmed();
    for (int field = 0; field < FieldCount; ++field)
        for (const QString& known : FieldNames(field))
            if (SameTextAscii(name, known))
                return field;
    return -1;
}

// Empty counts as off, so a list without the column reads the same as one holding 0. Other words,
// such as "yes", raise.
bool Flag(qsizetype aLine, int aField, const QString& aText)
{
    const QString text = aText.trimmed();
    if (text.isEmpty() || text == u"0" || SameTextAscii(text, QStringLiteral("false")))
        return false;
    if (text == u"1" || SameTextAscii(text, QStringLiteral("true")))
        return true;
    Malformed(aLine, gettext(QStringLiteral("%1 must be 1 or 0, not \"%2\"")).arg(FieldNames(aField).first(), text));
}

// The favourite a row stands for, each value checked as the favourites
// file checks it. The name falls back on the address, then the MAC.
TListRow MakeRow(qsizetype aLine, const TValues& aValues)
{
    TListRow row;
    row.Line = aLine;
    // No error: the row is kept with its reason, so that the import can report it. Its other
    // values stay unchecked and unset.
    if (aValues[FMac].trimmed().isEmpty()) {
        row.Skip = gettext(QStringLiteral("no MAC address"));
        row.Item.SetName(aValues[FName].trimmed().isEmpty() ? aValues[FAddress].trimmed() : aValues[FName]);
        return row;
    }
    TRouzelFavouriteItem& item = row.Item;
    // Stands outside the try because CheckedMac already raises with the line.
    const QString mac = CheckedMac(aLine, aValues[FMac]);
    const QString address = aValues[FAddress].trimmed();
    // The setters raise ERouzelFavouriteException, which knows no line; the catch below adds it.
    // Malformed raises EListException, which is not of that type and passes through the catch
    // unchanged.
    try {
        item.SetMAC(mac);
        if (!IsMachineAddressForm(address))
            Malformed(aLine, gettext(QStringLiteral("\"%1\" is neither an IP address nor a host name")).arg(address));
        item.SetAddress(address);
        item.SetHost(aValues[FHost].trimmed());
        item.SetPort(CheckPort(aValues[FPort]));
        item.SetPassword(aValues[FPassword].trimmed());
        // ReadJson joins arrays with commas, so JSON groups arrive in the same form as a CSV
        // field. Empty parts are dropped: "a,,b" gives two groups.
        item.SetGroups(aValues[FGroups].split(u',', Qt::SkipEmptyParts));
        // Empty leaves the item's own default, as with Schedule below. toInt refuses fractions and
        // numbers too large for an int.
        const QString repeat = aValues[FRepeat].trimmed();
        if (!repeat.isEmpty()) {
            bool ok = false;
            const int count = repeat.toInt(&ok);
            if (!ok)
                Malformed(aLine, gettext(QStringLiteral("Repeat must be a number, not \"%1\"")).arg(repeat));
            item.SetRepeat(count);
        }
        item.SetSendOnStart(Flag(aLine, FSendOnStart, aValues[FSendOnStart]));
        item.SetSendOnSchedule(Flag(aLine, FSendOnSchedule, aValues[FSendOnSchedule]));
        const QString schedule = aValues[FSchedule].trimmed();
        if (!schedule.isEmpty()) {
            static const TLongTimeFormat timeFormat;
            const std::optional<QTime> time = timeFormat.Parse(schedule);
            if (!time)
                Malformed(aLine, gettext(QStringLiteral("\"%1\" is no time of day")).arg(schedule));
            item.SetSchedule(TimeToFraction(*time));
        }
        item.SetRelay(aValues[FRelay].trimmed());
        item.SetShutdown(aValues[FShutdown].trimmed());
        // Passed on untrimmed, so blanks inside a quoted CSV field reach the command.
        item.SetShutdownCommand(aValues[FShutdownCommand]);
    } catch (const ERouzelFavouriteException& e) {
        Malformed(aLine, e.Message());
    }
    QString name = aValues[FName];
    if (name.trimmed().isEmpty())
        name = address.isEmpty() ? mac : address;
    item.SetName(name);
    return row;
}

// Lines without their breaks, each with the comment from '#' on cut off.
QList<QStringView> Lines(QStringView aText)
{
    // Only line breaks go here; '#' stays, and the ethers and wakeonlan readers call
    // WithoutComment themselves. The views point into aText, which must outlive them. Blank lines
    // are kept, so that index + 1 is the line number.
    QList<QStringView> lines = aText.split(u'\n');
    for (QStringView& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QStringView WithoutComment(QStringView aLine)
{
    const qsizetype hash = aLine.indexOf(u'#');
    return (hash < 0 ? aLine : aLine.left(hash)).trimmed();
}

// Splits at blanks and then at tabs, so any mix or run of the two parts words and none comes out
// empty.
QList<QStringView> Words(QStringView aLine)
{
    QList<QStringView> words;
    for (const QStringView word : aLine.split(u' ', Qt::SkipEmptyParts))
        for (const QStringView part : word.split(u'\t', Qt::SkipEmptyParts))
            words.append(part);
    return words;
}

// ethers(5): MAC and a host name or IPv4 address, which names the favourite
// and is its address.
QList<TListRow> ReadEthers(QStringView aText)
{
    QList<TListRow> rows;
    const QList<QStringView> lines = Lines(aText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QStringView> words = Words(WithoutComment(lines[i]));
        if (words.isEmpty())
            continue;
        // Exactly two: a host name followed by aliases is refused, not cut short.
        if (words.size() != 2)
            Malformed(i + 1, gettext(QStringLiteral("an ethers line is a MAC address and a host name or address")));
        TValues values;
        values[FMac] = words[0].toString();
        // The second word serves twice, so MakeRow's check of the address covers the name as well.
        values[FName] = values[FAddress] = words[1].toString();
        rows.append(MakeRow(i + 1, values));
    }
    return rows;
}

// wakeonlan -f: MAC, optionally the address the packet goes to and the
// port; the favourite is named by its MAC.
QList<TListRow> ReadWakeOnLan(QStringView aText)
{
    QList<TListRow> rows;
    const QList<QStringView> lines = Lines(aText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QStringView> words = Words(WithoutComment(lines[i]));
        if (words.isEmpty())
            continue;
        if (words.size() > 3)
            Malformed(i + 1, gettext(QStringLiteral("a wakeonlan line is a MAC address, an address and a port")));
        // Normalised before MakeRow does it again, because the result is also the name:
        // "0:1:2:a:b:c" is called "00:01:02:0a:0b:0c".
        const QString mac = CheckedMac(i + 1, words[0]);
        const QString host = words.size() > 1 ? words[1].toString() : QString();
        // Checked here since MakeRow applies this form check to the address alone, and this word
        // goes into the host.
        if (!IsMachineAddressForm(host))
            Malformed(i + 1, gettext(QStringLiteral("\"%1\" is neither an IP address nor a host name")).arg(host));
        TValues values;
        values[FMac] = values[FName] = mac;
        values[FHost] = host;
        values[FPort] = words.size() > 2 ? words[2].toString() : QString();
        rows.append(MakeRow(i + 1, values));
    }
    return rows;
}

// rouzel -scan: address, MAC and host name, parted by tabs; named as
// "Find on network" names a machine.
QList<TListRow> ReadScan(QStringView aText)
{
    QList<TListRow> rows;
    const QList<QStringView> lines = Lines(aText);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        // Empty fields are kept, so an address with an empty MAC column still has its columns in
        // place and becomes a skipped row.
        const QList<QStringView> fields = lines[i].split(u'\t');
        if (fields.size() < 2 || fields.size() > 3)
            Malformed(i + 1, gettext(QStringLiteral("a -scan line is an address, a MAC address and a name")));
        TValues values;
        values[FAddress] = fields[0].trimmed().toString();
        values[FMac] = fields[1].toString();
        // Only the part before the first dot: "nas.example.org" gives "nas". A missing or empty
        // name falls back on the address in MakeRow.
        values[FName] = fields.size() > 2 ? fields[2].trimmed().toString().section(u'.', 0, 0) : QString();
        rows.append(MakeRow(i + 1, values));
    }
    return rows;
}

struct TCsvRecord
{
    // Where the record starts; quoted line breaks can make it run over several lines.
    qsizetype Line;
    QStringList Fields;
};

// The separator of the first record: whichever of ',' and ';' it holds more
// of outside quotes.
QChar CsvSeparator(QStringView aText)
{
    // A doubled quote flips quoted twice and so changes nothing. "a;b,c;d" holds two semicolons
    // and one comma and gives ';'; a tie, or a single column, gives ','.
    qsizetype commas = 0, semicolons = 0;
    bool quoted = false;
    for (const QChar c : aText) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\n')
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    return semicolons > commas ? u';' : u',';
}

// RFC 4180: fields in double quotes may hold the separator, line breaks and
// doubled quotes. Fields outside quotes lose their blanks at either end.
QList<TCsvRecord> CsvRecords(QStringView aText)
{
    const QChar separator = CsvSeparator(aText);
    QList<TCsvRecord> records;
    TCsvRecord record{1, {}};
    QString field;
    // quoted is the state at the current character; wasQuoted remembers until the field ends that
    // it had quotes, which keeps its blanks and tells "" from no field.
    bool quoted = false, wasQuoted = false;
    qsizetype line = 1, quoteLine = 0;
    const auto endField = [&] {
        record.Fields.append(wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (quoted) {
            if (c == u'"') {
                // Looks one ahead: a second quote stands for one quote character and is stepped
                // over, so "a""b" gives a"b. Otherwise the quote closes the field.
                if (i + 1 < aText.size() && aText[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // Breaks inside quotes count too, or the records after them would report lines too
            // low.
            if (c == u'\n')
                ++line;
            field += c;
            continue;
        }
        // A quote opens a field only when nothing but blanks stands before it, and clear drops
        // those. Elsewhere it is plain text: 5" disk keeps its quote.
        if (c == u'"' && field.trimmed().isEmpty() && !wasQuoted) {
            field.clear();
            quoted = wasQuoted = true;
            // An open quote swallows the rest of the text, so the error names the line where it
            // began and not the last one.
            quoteLine = line;
        } else if (c == separator) {
            endField();
        } else if (c == u'\n') {
            endField();
            records.append(std::move(record));
            // line is raised first, so the new record carries the number of the line after the
            // break.
            record = TCsvRecord{++line, {}};
        } else if (c != u'\r' || (i + 1 < aText.size() && aText[i + 1] != u'\n')) {
            // A carriage return gets here only when something other than a newline follows. One
            // before a newline, or at the very end, belongs to the line break and is dropped.
            field += c;
        }
    }
    if (quoted)
        Malformed(quoteLine, gettext(QStringLiteral("a quoted field is not closed")));
    // Takes the last record when no newline ends the text. After a final newline all three tests
    // fail, so no empty record is added.
    if (!field.isEmpty() || wasQuoted || !record.Fields.isEmpty()) {
        endField();
        records.append(std::move(record));
    }
    return records;
}

bool IsBlank(const TCsvRecord& aRecord)
{
    return std::all_of(aRecord.Fields.begin(), aRecord.Fields.end(), [](const QString& f) { return f.isEmpty(); });
}

QList<TListRow> ReadCsv(QStringView aText)
{
    QList<TListRow> rows;
    const QList<TCsvRecord> records = CsvRecords(aText);
    qsizetype header = 0;
    while (header < records.size() && IsBlank(records[header]))
        ++header;
    // An empty file or one of blank records is a list without rows, not an error.
    if (header == records.size())
        return rows;
    // Column of each field; -1 where the header names none. The first
    // column of a name counts.
    std::array<qsizetype, FieldCount> columns;
    columns.fill(-1);
    const QStringList& names = records[header].Fields;
    for (qsizetype c = 0; c < names.size(); ++c) {
        const int field = FieldNamed(names[c]);
        // "Name" and "Host Name" are both FName; with both in the header the left one is read and
        // the other ignored.
        if (field >= 0 && columns[size_t(field)] < 0)
            columns[size_t(field)] = c;
    }
    if (columns[FMac] < 0)
        Malformed(records[header].Line, gettext(QStringLiteral("the header row names no MAC column")));
    for (qsizetype r = header + 1; r < records.size(); ++r) {
        const TCsvRecord& record = records[r];
        if (IsBlank(record))
            continue;
        TValues values;
        for (int field = 0; field < FieldCount; ++field) {
            const qsizetype column = columns[size_t(field)];
            // A row shorter than the header leaves its missing fields empty; fields beyond the
            // header are ignored.
            if (column >= 0 && column < record.Fields.size())
                values[size_t(field)] = record.Fields[column];
        }
        rows.append(MakeRow(record.Line, values));
    }
    return rows;
}

qsizetype LineAt(QStringView aText, qsizetype aOffset)
{
    return aText.left(aOffset).count(u'\n') + 1;
}

// The line each object of the top array starts on.
QList<qsizetype> ObjectLines(QStringView aText)
{
    QList<qsizetype> lines;
    // QJsonDocument keeps no positions, so the text is scanned again for them. ReadJson calls this
    // only after the parse succeeded, so brackets and quotes are known to match.
    qsizetype line = 1, depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c == u'\n')
            ++line;
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            // Depth 1 is directly inside the outer array; objects nested deeper are not rows.
            if (c == u'{' && depth == 1)
                lines.append(line);
            ++depth;
        } else if (c == u']' || c == u'}') {
            --depth;
        }
    }
    return lines;
}

QList<TListRow> ReadJson(const QString& aText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(aText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        // The offset counts bytes of UTF-8.
        const qsizetype at = QString::fromUtf8(aText.toUtf8().left(error.offset)).size();
        Malformed(LineAt(aText, at), error.errorString());
    }
    if (!document.isArray())
        Malformed(1, gettext(QStringLiteral("a JSON list of machines is an array of objects")));
    const QJsonArray array = document.array();
    const QList<qsizetype> lines = ObjectLines(aText);
    QList<TListRow> rows;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Every element before this one was an object, or the loop would have raised, so for an
        // object entry i is its own line.
        const qsizetype line = i < lines.size() ? lines[i] : 1;
        if (!array[i].isObject())
            Malformed(line, gettext(QStringLiteral("a JSON list of machines is an array of objects")));
        const QJsonObject object = array[i].toObject();
        TValues values;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const int field = FieldNamed(it.key());
            if (field < 0)
                continue;
            const QJsonValue value = it.value();
            // Keys naming the same field share this slot, so the last one visited wins, unlike CSV
            // columns.
            QString& text = values[size_t(field)];
            if (value.isString()) {
                text = value.toString();
            } else if (value.isBool()) {
                text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            } else if (value.isDouble()) {
                // Seventeen digits keep a large whole number whole: 1234567 stays "1234567", where
                // the default six would give "1.23457e+06" and fail toInt.
                text = QString::number(value.toDouble(), 'g', 17);
            } else if (value.isArray()) {
                QStringList parts;
                for (const QJsonValue part : value.toArray())
                    parts.append(part.toString());
                text = parts.join(u',');
            } else if (!value.isNull()) {
                // Only a nested object gets here; null leaves the field as it was.
                Malformed(line, gettext(QStringLiteral("the value of \"%1\" is no text")).arg(it.key()));
            }
        }
        rows.append(MakeRow(line, values));
    }
    return rows;
}

} // namespace

std::optional<TListFormat> ListFormatNamed(QStringView aName)
{
    for (int i = 0; i < 5; ++i)
        if (SameTextAscii(aName, FormatNames[i]))
            return TListFormat(i);
    return std::nullopt;
}

QString ListFormatName(TListFormat aFormat)
{
    return FormatNames[int(aFormat)];
}

TListFormat RecogniseListFormat(QStringView aText)
{
    const QStringView text = aText.trimmed();
    // '{' counts as well, so that a single object gets ReadJson's message about the array instead
    // of being read as CSV.
    if (text.startsWith(u'[') || text.startsWith(u'{'))
        return TListFormat::Json;
    const QList<QStringView> lines = Lines(text);
    bool first = true, threeWords = false, oneWord = false, hostName = false;
    for (const QStringView line : lines) {
        const QStringView content = WithoutComment(line);
        if (content.isEmpty())
            continue;
        if (first) {
            const QList<QStringView> fields = line.split(u'\t');
            // Only a scan line has its MAC second; in an ethers line parted by a tab the host
            // stands there. This comes before the CSV test, which an address as first word would
            // meet.
            if ((fields.size() == 2 || fields.size() == 3) && !ListMac(fields[1]).isNull())
                return TListFormat::Scan;
            const QList<QStringView> words = Words(content);
            // Ethers and wakeonlan lines begin with a MAC, so anything else is taken for a header
            // row.
            if (ListMac(words.first()).isNull())
                return TListFormat::Csv;
            first = false;
        }
        const QList<QStringView> words = Words(content);
        oneWord |= words.size() == 1;
        threeWords |= words.size() == 3;
        hostName |= words.size() == 2 && !IsIpAddress(words[1].toString());
    }
    // "MAC address" lines fit both; ethers is the common one.
    return (oneWord || threeWords) && !hostName ? TListFormat::WakeOnLan : TListFormat::Ethers;
}

QList<TListRow> ReadList(const QByteArray& aBytes, std::optional<TListFormat>& aFormat)
{
    // Owns the characters the readers' views point into, so it must live until they return.
    QString text;
    DecodeText(QByteArrayView(aBytes), text);
    // Before the format is guessed, since binary content would mostly pass for CSV and fail with a
    // misleading message.
    RefuseBinary(text);
    if (!aFormat)
        aFormat = RecogniseListFormat(text);
    switch (*aFormat) {
    case TListFormat::Ethers:
        return ReadEthers(text);
    case TListFormat::WakeOnLan:
        return ReadWakeOnLan(text);
    case TListFormat::Csv:
        return ReadCsv(text);
    case TListFormat::Json:
        return ReadJson(text);
    case TListFormat::Scan:
        return ReadScan(text);
    }
    return {};
}

QByteArray ReadListBytes(const QString& aFileName)
{
    QFile file;
    const bool standardInput = aFileName == u"-";
    const QString shown = standardInput ? gettext(QStringLiteral("standard input")) : aFileName;
    try {
        // The exception thrown here is no EFileException, so the catch below leaves it alone and
        // converts only what OpenRegularFile raises.
        if (standardInput ? !file.open(stdin, QIODevice::ReadOnly) : !OpenRegularFile(file, aFileName))
            throw EListException(
                gettext(QStringLiteral("Unable to read %1: %2"))
                    .arg(shown, standardInput ? file.errorString() : gettext(QStringLiteral("there is no such file"))));
    } catch (const EFileException& e) {
        throw EListException(e.Message());
    }
    QByteArray bytes;
    // Read in pieces up to the end, since standard input need not have a size to ask for.
    char buffer[65536];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            throw EListException(gettext(QStringLiteral("Unable to read %1: %2")).arg(shown, file.errorString()));
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // Tested after each piece, so an endless input stops at most 64 KiB past the limit.
        // Exactly MaxListBytes is accepted; the shift by 20 turns it into 16 for the message.
        if (bytes.size() > MaxListBytes)
            throw EListException(gettext(QStringLiteral("Unable to read %1: it is larger than %2 MiB."))
                                     .arg(shown)
                                     .arg(MaxListBytes >> 20));
    }
    return bytes;
}
