#include "platform/text/MoCatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <vector>

namespace {

constexpr quint32 MagicLittle = 0x950412DEu;  // as read little-endian from a little-endian file
constexpr quint32 MagicSwapped = 0xDE120495u; // the same bytes written by a big-endian machine
constexpr quint32 HighestMajorRevision = 1;   // revision 1 only adds system-dependent strings, which we skip

class TReader
{
public:
    explicit TReader(QByteArrayView aData) : FData(aData) {}

    quint64 Size() const { return quint64(FData.size()); }

    // Callers check aOffset + 4 <= Size() first.
    quint32 Word(quint64 aOffset) const
    {
        const uchar* p = reinterpret_cast<const uchar*>(FData.data()) + aOffset;
        return FBigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    void SetBigEndian(bool aBig) { FBigEndian = aBig; }

    // A string of the tables: aLength bytes at aOffset and a NUL after them,
    // all inside the file. Sums are taken in 64 bits so nothing wraps.
    bool String(quint64 aLength, quint64 aOffset, QByteArrayView& aString) const
    {
        if (aOffset > Size() || aLength >= Size() - aOffset)
            return false;
        if (FData[qsizetype(aOffset + aLength)] != '\0')
            return false;
        aString = FData.sliced(qsizetype(aOffset), qsizetype(aLength));
        return true;
    }

private:
    QByteArrayView FData;
    bool FBigEndian = false;
};

// Plural entries hold their forms separated by NUL; only the first is used.
QByteArrayView FirstForm(QByteArrayView aString)
{
    const qsizetype nul = aString.indexOf('\0');
    return nul < 0 ? aString : aString.first(nul);
}

bool DecodeUtf8(QByteArrayView aBytes, QString& aText)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    aText = decoder(aBytes);
    return !decoder.hasError();
}

struct TEntry
{
    QByteArrayView Original;
    QByteArrayView Translation;
};

// The value of charset= in the header's Content-Type line.
QString CharsetOfHeader(QByteArrayView aHeader)
{
    const QString header = QString::fromLatin1(aHeader);
    for (const QStringView line : QStringView(header).split(u'\n')) {
        if (!line.startsWith(u"Content-Type:", Qt::CaseInsensitive))
            continue;
        const qsizetype at = line.indexOf(u"charset=", 0, Qt::CaseInsensitive);
        if (at < 0)
            return QString();
        QStringView value = line.mid(at + 8);
        qsizetype end = 0;
        while (end < value.size() && value[end] != u';' && value[end] != u' ' && value[end] != u'\t' &&
               value[end] != u'\r')
            ++end;
        return value.first(end).toString();
    }
    return QString();
}

// The rule and the number of forms of the header's Plural-Forms line. Only
// the forms of the languages we know are recognised; the rest fall back to
// "n != 1" with two forms.
void PluralFormsOfHeader(const QString& aHeader, TMoCatalog::TPluralRule& aRule, int& aCount)
{
    aRule = TMoCatalog::TPluralRule::NotOne;
    aCount = 2;
    for (const QStringView line : QStringView(aHeader).split(u'\n')) {
        if (!line.startsWith(u"Plural-Forms:", Qt::CaseInsensitive))
            continue;
        QString text;
        for (const QChar c : line.mid(13))
            if (!c.isSpace())
                text += c;
        int count = 0;
        QString rule;
        for (const QStringView part : QStringView(text).split(u';', Qt::SkipEmptyParts)) {
            if (part.startsWith(u"nplurals="))
                count = part.mid(9).toInt();
            else if (part.startsWith(u"plural="))
                rule = part.mid(7).toString();
        }
        while (rule.size() >= 2 && rule.startsWith(u'(') && rule.endsWith(u')'))
            rule = rule.mid(1, rule.size() - 2);
        if ((rule == u"0" || rule.isEmpty()) && count == 1) {
            aRule = TMoCatalog::TPluralRule::One;
            aCount = 1;
        } else if (count == 2 && (rule == u"n>1" || rule == u"1<n")) {
            aRule = TMoCatalog::TPluralRule::MoreThanOne;
        }
        return;
    }
}

} // namespace

TMoCatalog::TStatus TMoCatalog::LoadFromFile(const QString& aFileName)
{
    FMessages.clear();
    FPlurals.clear();
    FHeader.clear();
    // The size is checked before anything is read or reserved.
    QFile file(aFileName);
    if (!QFileInfo(aFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return TStatus::Unreadable;
    const qint64 size = file.size();
    if (size > MaxFileSize)
        return TStatus::Unreadable;
    const QByteArray data = file.read(size);
    if (data.size() != size)
        return TStatus::Unreadable;
    return LoadFromBytes(data);
}

TMoCatalog::TStatus TMoCatalog::LoadFromBytes(QByteArrayView aData)
{
    FMessages.clear();
    FPlurals.clear();
    FHeader.clear();
    if (aData.size() < HeaderSize || quint64(aData.size()) > quint64(MaxFileSize))
        return TStatus::Malformed;

    TReader reader(aData);
    const quint32 magic = reader.Word(0);
    if (magic == MagicSwapped)
        reader.SetBigEndian(true);
    else if (magic != MagicLittle)
        return TStatus::Malformed;
    if ((reader.Word(4) >> 16) > HighestMajorRevision)
        return TStatus::Malformed;

    const quint64 count = reader.Word(8);
    const quint64 originals = reader.Word(12);
    const quint64 translations = reader.Word(16);
    if (count > MaxMessages)
        return TStatus::Malformed;
    const quint64 tableBytes = count * 8;
    const quint64 size = reader.Size();
    if (originals < quint64(HeaderSize) || translations < quint64(HeaderSize) || originals + tableBytes > size ||
        translations + tableBytes > size)
        return TStatus::Malformed;
    // msgfmt never lets the two tables share bytes; a file where they do was not made by it.
    if (count > 0 && originals < translations + tableBytes && translations < originals + tableBytes)
        return TStatus::Malformed;

    // First every string is located and checked, then the header, then the text.
    std::vector<TEntry> entries;
    entries.reserve(size_t(count));
    QByteArrayView header;
    bool hasHeader = false;
    for (quint64 i = 0; i < count; ++i) {
        TEntry entry;
        if (!reader.String(reader.Word(originals + i * 8), reader.Word(originals + i * 8 + 4), entry.Original) ||
            !reader.String(reader.Word(translations + i * 8), reader.Word(translations + i * 8 + 4), entry.Translation))
            return TStatus::Malformed;
        if (entry.Original.isEmpty()) {
            if (!hasHeader) {
                header = entry.Translation;
                hasHeader = true;
            }
            continue;
        }
        entries.push_back(entry);
    }

    if (!hasHeader || CharsetOfHeader(header).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
        return TStatus::NotUtf8;

    QHash<QString, QString> messages;
    QHash<QString, QStringList> plurals;
    messages.reserve(qsizetype(entries.size()));
    QString original, translation, forms;
    for (const TEntry& entry : entries) {
        if (!DecodeUtf8(FirstForm(entry.Original), original) || !DecodeUtf8(FirstForm(entry.Translation), translation))
            return TStatus::Malformed;
        // An entry with a context ("context\4text") is never looked up: contexts are not used.
        if (original.contains(QChar(4)) || original.isEmpty())
            continue;
        // An empty translation stands for "not translated": the text shows as written.
        if (!translation.isEmpty() && !messages.contains(original))
            messages.insert(original, translation);
        // A plural entry: its original holds the plural after a NUL, its
        // translation one form per count class.
        if (entry.Original.contains('\0') && !plurals.contains(original)) {
            if (!DecodeUtf8(entry.Translation, forms))
                return TStatus::Malformed;
            plurals.insert(original, forms.split(QChar(0)));
        }
    }
    if (!DecodeUtf8(header, FHeader)) {
        FHeader.clear();
        return TStatus::Malformed;
    }
    PluralFormsOfHeader(FHeader, FPluralRule, FPluralCount);
    FMessages = std::move(messages);
    FPlurals = std::move(plurals);
    return TStatus::Ok;
}

QString TMoCatalog::Find(const QString& aText) const
{
    if (aText.isEmpty())
        return QString();
    const auto it = FMessages.constFind(aText);
    return it == FMessages.cend() ? QString() : it.value();
}

int TMoCatalog::PluralIndex(quint64 aN) const
{
    switch (FPluralRule) {
    case TPluralRule::One:
        return 0;
    case TPluralRule::MoreThanOne:
        return aN > 1 ? 1 : 0;
    case TPluralRule::NotOne:
        break;
    }
    return aN != 1 ? 1 : 0;
}

QString TMoCatalog::FindPlural(const QString& aSingular, quint64 aN) const
{
    const auto it = FPlurals.constFind(aSingular);
    if (it == FPlurals.cend())
        return QString();
    const int index = PluralIndex(aN);
    if (index >= it->size() || it->at(index).isEmpty())
        return QString();
    return it->at(index);
}
