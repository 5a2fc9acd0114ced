/*
 * Turns a list of favourites into the bytes of a CSV, JSON or ethers document, and writes such
 * bytes to a file. ExportList picks the builder by format; each builder goes through the
 * favourites in the order given and returns UTF-8 without touching the disk. ExportFormatOfFile
 * derives a format from a file name, and ExportHoldsPassword tells whether the output for the same
 * arguments would contain a password. WriteListFile is separate from all of these and takes
 * finished bytes, so the caller decides through aPrivate whether the file is limited to its owner.
 */
#include "core/lists/ListExport.h"

#include "core/values/MachineAddress.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/text/TimeText.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Milliseconds, which the favourite keeps, are dropped here: a fraction of 0.75 becomes 18:00:00.
QString ScheduleText(const TRouzelFavouriteItem& aItem)
{
    return FractionToTime(aItem.Schedule()).toString(QStringLiteral("HH:mm:ss"));
}

QString Flag(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

// Quotes only where a reader could otherwise split or trim the value. The semicolon counts too,
// since some spreadsheets separate fields by it. For example, a"b becomes "a""b", while plain text
// comes back unchanged.
QString CsvField(const QString& aText)
{
    const bool quote = aText.contains(u',') || aText.contains(u';') || aText.contains(u'"') || aText.contains(u'\n') ||
                       aText.contains(u'\r') || aText != aText.trimmed();
    if (!quote)
        return aText;
    QString text = aText;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QByteArray Csv(const QList<const TRouzelFavouriteItem*>& aFavourites, bool aPasswords)
{
    // The order here must match that of the fields built for each favourite below; a column added
    // to one list alone shifts the values under wrong headings.
    QStringList header = {
        QStringLiteral("Name"),           QStringLiteral("MAC"),         QStringLiteral("Address"),
        QStringLiteral("Host"),           QStringLiteral("Port"),        QStringLiteral("Groups"),
        QStringLiteral("Repeat"),         QStringLiteral("SendOnStart"), QStringLiteral("SendOnSchedule"),
        QStringLiteral("Schedule"),       QStringLiteral("Relay"),       QStringLiteral("Shutdown"),
        QStringLiteral("ShutdownCommand")};
    if (aPasswords)
        header.append(QStringLiteral("Password"));
    QString text = header.join(u',') + u'\n';
    for (const TRouzelFavouriteItem* item : aFavourites) {
        // An unset port or repeat count becomes an empty field, so the columns stay aligned.
        // Groups share one field: lab and office give lab,office, which CsvField then quotes;
        // group names hold no commas, so the field can be split again.
        QStringList fields = {item->Name(),
                              item->MAC(),
                              item->Address(),
                              item->Host(),
                              item->Port() ? QString::number(*item->Port()) : QString(),
                              item->Groups().join(u','),
                              item->Repeat() ? QString::number(*item->Repeat()) : QString(),
                              Flag(item->SendOnStart()),
                              Flag(item->SendOnSchedule()),
                              ScheduleText(*item),
                              item->Relay(),
                              item->Shutdown(),
                              item->ShutdownCommand()};
        if (aPasswords)
            fields.append(item->Password());
        for (QString& field : fields)
            field = CsvField(field);
        text += fields.join(u',') + u'\n';
    }
    return text.toUtf8();
}

// ethers holds a host name or an address after the MAC.
QString EthersName(const TRouzelFavouriteItem& aItem)
{
    if (IsHostName(aItem.Name()))
        return aItem.Name();
    if (!aItem.Address().isEmpty())
        return aItem.Address();
    // Last resort, when the name is no host name and there is no address: each character outside
    // ASCII letters, digits, dot, hyphen and underscore turns into a hyphen, so "Büro PC" gives
    // "B-ro-PC".
    QString name = aItem.Name();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-' && c != u'_')
            c = u'-';
    return name;
}

QByteArray Ethers(const QList<const TRouzelFavouriteItem*>& aFavourites)
{
    QString text;
    // MAC() returns a fresh string, so replacing the separators leaves the favourite itself as it
    // was written.
    for (const TRouzelFavouriteItem* item : aFavourites)
        text += item->MAC().replace(u'-', u':') + u' ' + EthersName(*item) + u'\n';
    return text.toUtf8();
}

QByteArray Json(const QList<const TRouzelFavouriteItem*>& aFavourites, bool aPasswords)
{
    QJsonArray array;
    for (const TRouzelFavouriteItem* item : aFavourites) {
        // An unset port or repeat count is written as null, so these keys are present in every
        // object; Password is a key only when asked for.
        QJsonObject object{
            {QStringLiteral("Name"), item->Name()},
            {QStringLiteral("MAC"), item->MAC()},
            {QStringLiteral("Address"), item->Address()},
            {QStringLiteral("Host"), item->Host()},
            {QStringLiteral("Port"), item->Port() ? QJsonValue(int(*item->Port())) : QJsonValue()},
            {QStringLiteral("Groups"), QJsonArray::fromStringList(item->Groups())},
            {QStringLiteral("Repeat"), item->Repeat() ? QJsonValue(*item->Repeat()) : QJsonValue()},
            {QStringLiteral("SendOnStart"), item->SendOnStart()},
            {QStringLiteral("SendOnSchedule"), item->SendOnSchedule()},
            {QStringLiteral("Schedule"), ScheduleText(*item)},
            {QStringLiteral("Relay"), item->Relay()},
            {QStringLiteral("Shutdown"), item->Shutdown()},
            {QStringLiteral("ShutdownCommand"), item->ShutdownCommand()},
        };
        if (aPasswords)
            object.insert(QStringLiteral("Password"), item->Password());
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace

QByteArray ExportList(const QList<const TRouzelFavouriteItem*>& aFavourites, TListFormat aFormat, bool aPasswords)
{
    switch (aFormat) {
    case TListFormat::Csv:
        return Csv(aFavourites, aPasswords);
    case TListFormat::Json:
        return Json(aFavourites, aPasswords);
    // These formats share the ethers output, which has no place for a password, so aPasswords has
    // no effect on them.
    case TListFormat::Ethers:
    case TListFormat::WakeOnLan:
    case TListFormat::Scan:
        break;
    }
    return Ethers(aFavourites);
}

bool ExportHoldsPassword(const QList<const TRouzelFavouriteItem*>& aFavourites, TListFormat aFormat, bool aPasswords)
{
    // Must agree with ExportList on which formats carry passwords; a new format that writes them
    // has to be added here as well.
    if (!aPasswords || (aFormat != TListFormat::Csv && aFormat != TListFormat::Json))
        return false;
    return std::any_of(aFavourites.begin(), aFavourites.end(),
                       [](const TRouzelFavouriteItem* aItem) { return !aItem->Password().isEmpty(); });
}

std::optional<TListFormat> ExportFormatOfFile(const QString& aFileName)
{
    const QFileInfo info(aFileName);
    // The whole name is compared first because a file called just "ethers" has no suffix to look
    // up.
    if (info.fileName().compare(QStringLiteral("ethers"), Qt::CaseInsensitive) == 0)
        return TListFormat::Ethers;
    const std::optional<TListFormat> format = ListFormatNamed(info.suffix());
    // ListFormatNamed may also yield formats that are not offered for export by file name; those,
    // like an unknown suffix, end as no format.
    if (format == TListFormat::Csv || format == TListFormat::Json || format == TListFormat::Ethers)
        return format;
    return std::nullopt;
}

void WriteListFile(const QString& aFileName, const QByteArray& aBytes, bool aPrivate)
{
    TAtomicFile file(aFileName);
    // A refused target raises the error before permissions or content are touched.
    if (const auto& refusal = file.Refusal())
        throw TIniFile::WriteError(*refusal);
    // Before any byte is written, so a password is never readable by others.
    if (aPrivate && !file.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw TIniFile::WriteError(aFileName);
    file.Device().write(aBytes);
    if (const auto error = file.Commit())
        throw TIniFile::WriteError(*error);
}
