#include "IniFile.h"

#include "Catalog.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

QString DecodeFile(const QByteArray& aData)
{
    if (aData.startsWith("\xFF\xFE") || aData.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return decode(aData);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = utf8(aData.startsWith("\xEF\xBB\xBF") ? aData.mid(3) : aData);
    if (!utf8.hasError())
        return text;
    // Files written by other tools in a legacy code page.
    return QString::fromLatin1(aData);
}

} // namespace

TIniFile::TIniFile(QString aFileName) : FFileName(std::move(aFileName))
{
    Load();
}

void TIniFile::Load()
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    LoadFromBytes(file.readAll());
}

void TIniFile::LoadFromBytes(const QByteArray& aData)
{
    Clear();
    const QString text = DecodeFile(aData);
    TSection* current = nullptr;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QStringView raw = QStringView(text).mid(pos, end - pos);
        pos = end;
        if (pos < n && text[pos] == u'\r')
            ++pos;
        if (pos < n && text[pos] == u'\n')
            ++pos;

        const QString line = TrimBlanks(raw);
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString name = TrimBlanks(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
            // A repeated header adds to the section already read.
            current = FindSection(name);
            if (!current)
                current = &AddSection(name, raw.toString());
            continue;
        }
        TLine entry;
        entry.Raw = raw.toString();
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !line.startsWith(u';')) {
            entry.Key = TrimBlanks(QStringView(line).left(eq));
            QString value = TrimBlanks(QStringView(line).mid(eq + 1));
            if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') ||
                                      (value.front() == u'\'' && value.back() == u'\'')))
                value = value.mid(1, value.size() - 2);
            entry.Value = value;
        }
        (current ? current->Lines : FPreamble).push_back(std::move(entry));
    }
}

void TIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FIndex.clear();
}

TIniFile::TSection* TIniFile::FindSection(const QString& aName)
{
    const auto it = FIndex.constFind(AsciiUpper(aName));
    return it == FIndex.cend() ? nullptr : &FSections[it.value()];
}

TIniFile::TSection& TIniFile::AddSection(const QString& aName, const QString& aRawHeader)
{
    FIndex.insert(AsciiUpper(aName), FSections.size());
    FSections.push_back(TSection{aName, aRawHeader, {}});
    return FSections.back();
}

const TIniFile::TSection* TIniFile::FindSection(const QString& aName) const
{
    return const_cast<TIniFile*>(this)->FindSection(aName);
}

QString TIniFile::ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    if (const TSection* s = FindSection(aSection))
        for (const auto& l : s->Lines)
            if (!l.Key.isEmpty() && SameTextAscii(l.Key, aKey))
                return l.Value.left(MaxValueLength);
    return aDefault;
}

qint32 TIniFile::ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const
{
    QString text = ReadString(aSection, aKey, QString());
    if (text.size() >= 3 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X"))))
        text = u'$' + text.mid(2);
    return StrToIntDef(text, aDefault);
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    names.reserve(qsizetype(FSections.size()));
    for (const auto& s : FSections)
        names.append(s.Name);
    return names;
}

bool TIniFile::SectionExists(const QString& aSection) const
{
    return FindSection(aSection) != nullptr;
}

void TIniFile::CheckNoLineBreak(const QString& aText)
{
    for (QChar c : aText)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == u'\0')
            throw EIniFileException(QStringLiteral("A line break cannot be stored in an INI file: %1").arg(aText.simplified()));
}

void TIniFile::WriteString(const QString& aSection, const QString& aKey, const QString& aValue)
{
    CheckNoLineBreak(aSection);
    CheckNoLineBreak(aKey);
    CheckNoLineBreak(aValue);
    TSection* s = FindSection(aSection);
    if (!s)
        s = &AddSection(aSection, QString());
    for (auto& l : s->Lines)
        if (!l.Key.isEmpty() && SameTextAscii(l.Key, aKey)) {
            l.Value = aValue;
            l.Raw.clear();
            return;
        }
    // New keys go after the last key, ahead of trailing blank lines.
    auto at = s->Lines.end();
    while (at != s->Lines.begin() && std::prev(at)->Key.isEmpty() && TrimBlanks(std::prev(at)->Raw).isEmpty())
        --at;
    s->Lines.insert(at, TLine{aKey, aValue, QString()});
}

void TIniFile::WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue)
{
    WriteString(aSection, aKey, QString::number(aValue));
}

void TIniFile::EraseSection(const QString& aSection)
{
    const auto it = FIndex.constFind(AsciiUpper(aSection));
    if (it == FIndex.cend())
        return;
    FSections.erase(FSections.begin() + qsizetype(it.value()));
    FIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        FIndex.insert(AsciiUpper(FSections[i].Name), i);
}

QByteArray TIniFile::ToBytes() const
{
    QString out;
    auto writeLines = [&out](const std::vector<TLine>& lines) {
        for (const auto& l : lines) {
            if (l.Key.isEmpty() || !l.Raw.isEmpty())
                out += l.Raw;
            else
                out += l.Key + u'=' + l.Value;
            out += QLatin1String("\n");
        }
    };
    writeLines(FPreamble);
    for (const auto& s : FSections) {
        out += s.RawHeader.isEmpty() ? u'[' + s.Name + u']' : s.RawHeader;
        out += QLatin1String("\n");
        writeLines(s.Lines);
    }
    return out.toUtf8();
}

void TIniFile::UpdateFile()
{
    QSaveFile file(FFileName);
    const QByteArray data = ToBytes();
    // QSaveFile commits even after its buffer failed to reach the disk, so
    // the flush is checked here: a short file must never replace a whole one.
    bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
    if (!written)
        file.cancelWriting();
    if (!written || !file.commit())
        throw EIniFileException(ReplaceFirst(gettext(QStringLiteral("In %s kann nicht geschrieben werden")),
                                             QStringLiteral("%s"), QDir::toNativeSeparators(FFileName)));
}
