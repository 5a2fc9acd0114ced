#include "IniFile.h"

#include "Catalog.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <filesystem>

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

std::filesystem::path FsPath(const QString& aFileName)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(aFileName.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(aFileName).toStdString());
#endif
}

bool IsLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0;
}

// A code unit that cannot stand in a header line or in UTF-8 as it is.
bool NeedsEscape(QStringView aName, qsizetype i)
{
    const QChar c = aName[i];
    if (IsLineBreak(c.unicode()))
        return true;
    if (c.isHighSurrogate())
        return i + 1 >= aName.size() || !aName[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !aName[i - 1].isHighSurrogate();
    return false;
}

bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

} // namespace

TIniFile::TIniFile(QString aFileName, int aOptions)
    : FFileName(std::move(aFileName)), FSectionsApart((aOptions & SectionsApart) != 0)
{
    if (!(aOptions & StartEmpty))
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
            // A repeated header adds to the section already read, unless
            // the caller wants every header as it stands.
            current = FSectionsApart ? nullptr : FindSection(name);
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
            if (value.size() >= 2 &&
                ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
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
    FTrailingText.clear();
}

TIniFile::TSection* TIniFile::FindSection(const QString& aName)
{
    const auto it = FIndex.constFind(AsciiUpper(aName));
    return it == FIndex.cend() ? nullptr : &FSections[it.value()];
}

TIniFile::TSection& TIniFile::AddSection(const QString& aName, const QString& aRawHeader)
{
    const QString key = AsciiUpper(aName);
    if (!FIndex.contains(key))
        FIndex.insert(key, FSections.size());
    FSections.push_back(TSection{aName, aRawHeader, {}});
    return FSections.back();
}

const TIniFile::TSection* TIniFile::FindSection(const QString& aName) const
{
    return const_cast<TIniFile*>(this)->FindSection(aName);
}

QString TIniFile::ReadValue(const TSection& aSection, const QString& aKey, const QString& aDefault)
{
    for (const auto& l : aSection.Lines)
        if (!l.Key.isEmpty() && SameTextAscii(l.Key, aKey))
            return l.Value.left(MaxValueLength);
    return aDefault;
}

QString TIniFile::ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    const TSection* s = FindSection(aSection);
    return s ? ReadValue(*s, aKey, aDefault) : aDefault;
}

namespace {
qint32 IntegerOf(QString aText, qint32 aDefault)
{
    if (aText.size() >= 3 && (aText.startsWith(QLatin1String("0x")) || aText.startsWith(QLatin1String("0X"))))
        aText = u'$' + aText.mid(2);
    return StrToIntDef(aText, aDefault);
}
} // namespace

qint32 TIniFile::ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const
{
    return IntegerOf(ReadString(aSection, aKey, QString()), aDefault);
}

QString TIniFile::ReadStringAt(qsizetype aSection, const QString& aKey, const QString& aDefault) const
{
    return ReadValue(FSections[size_t(aSection)], aKey, aDefault);
}

qint32 TIniFile::ReadIntegerAt(qsizetype aSection, const QString& aKey, qint32 aDefault) const
{
    return IntegerOf(ReadStringAt(aSection, aKey, QString()), aDefault);
}

QString TIniFile::SectionsText(qsizetype aFirst) const
{
    QString out;
    for (size_t i = size_t(aFirst); i < FSections.size(); ++i)
        WriteSection(out, FSections[i]);
    return out;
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
            throw EIniFileException(
                QStringLiteral("A line break cannot be stored in an INI file: %1").arg(aText.simplified()));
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
    for (size_t i = FSections.size(); i-- > 0;)
        FIndex.insert(AsciiUpper(FSections[i].Name), i); // backwards, so the first one wins
}

void TIniFile::WriteLines(QString& aOut, const std::vector<TLine>& aLines)
{
    for (const auto& l : aLines) {
        if (l.Key.isEmpty() || !l.Raw.isEmpty())
            aOut += l.Raw;
        else
            aOut += l.Key + u'=' + l.Value;
        aOut += u'\n';
    }
}

void TIniFile::WriteSection(QString& aOut, const TSection& aSection)
{
    if (aSection.RawHeader.isEmpty())
        aOut += u'[' + aSection.Name + u']';
    else
        aOut += aSection.RawHeader;
    aOut += u'\n';
    WriteLines(aOut, aSection.Lines);
}

QByteArray TIniFile::ToBytes() const
{
    QString out;
    WriteLines(out, FPreamble);
    for (const auto& s : FSections)
        WriteSection(out, s);
    out += FTrailingText;
    return out.toUtf8();
}

EIniFileException TIniFile::WriteError(const QString& aFileName)
{
    return EIniFileException(ReplaceFirst(gettext(QStringLiteral("In %s kann nicht geschrieben werden")),
                                          QStringLiteral("%s"), QDir::toNativeSeparators(aFileName)));
}

namespace {

// Puts a complete copy of aFileName under aBackupFileName in one rename, so
// the backup is the old one or the new one at every instant. False when there
// is no file to keep.
bool KeepBackup(const QString& aFileName, const QString& aBackupFileName)
{
    const QFileInfo info(aFileName);
    if (!info.exists())
        return false;
    // A link to a link would follow the file to its new content.
    const QString source = info.isSymLink() ? info.canonicalFilePath() : aFileName;
    const QString temporary = aBackupFileName + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    std::error_code error;
    std::filesystem::remove(FsPath(temporary), error);
    std::filesystem::create_hard_link(FsPath(source), FsPath(temporary), error);
    if (error) {
        // Not every file system links; a copy serves as well.
        error.clear();
        std::filesystem::copy_file(FsPath(source), FsPath(temporary), std::filesystem::copy_options::overwrite_existing,
                                   error);
    }
    if (!error)
        std::filesystem::rename(FsPath(temporary), FsPath(aBackupFileName), error);
    if (error) {
        std::filesystem::remove(FsPath(temporary), error);
        throw TIniFile::WriteError(aBackupFileName);
    }
    return true;
}

} // namespace

void TIniFile::UpdateFile()
{
    UpdateFile(QString());
}

void TIniFile::UpdateFile(const QString& aBackupFileName)
{
    QSaveFile file(FFileName);
    const QByteArray data = ToBytes();
    // QSaveFile commits even after its buffer failed to reach the disk, so
    // the flush is checked here: a short file must never replace a whole one.
    bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.flush();
    if (!written) {
        file.cancelWriting();
        throw WriteError(FFileName);
    }
    bool hadFile = false;
    if (!aBackupFileName.isEmpty()) {
        try {
            hadFile = KeepBackup(FFileName, aBackupFileName);
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }
    if (!file.commit())
        throw WriteError(FFileName);
    if (!aBackupFileName.isEmpty() && !hadFile)
        QFile::remove(aBackupFileName);
}

void TIniFile::MoveToBackup(const QString& aFileName, const QString& aBackupFileName)
{
    if (!QFileInfo(aFileName).exists() && !QFileInfo(aFileName).isSymLink()) {
        QFile::remove(aBackupFileName);
        return;
    }
    std::error_code error;
    std::filesystem::rename(FsPath(aFileName), FsPath(aBackupFileName), error);
    if (error)
        throw WriteError(aFileName);
}

QString TIniFile::EncodeSectionName(const QString& aName)
{
    const qsizetype n = aName.size();
    bool plain = !(n > 0 && (IsBlank(aName.front()) || IsBlank(aName.back()))) &&
                 !(n >= 2 && aName.front() == u'"' && aName.back() == u'"');
    for (qsizetype i = 0; plain && i < n; ++i)
        plain = aName[i] != u']' && !NeedsEscape(aName, i);
    if (plain)
        return aName;
    QString out;
    out.reserve(n + 8);
    out += u'"';
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = aName[i];
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u']' || NeedsEscape(aName, i)) {
            // Never a "]" in the escape, or the header would end there.
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString TIniFile::DecodeSectionName(const QString& aHeaderName)
{
    const qsizetype n = aHeaderName.size();
    if (n < 2 || aHeaderName.front() != u'"' || aHeaderName.back() != u'"')
        return aHeaderName;
    QString name;
    name.reserve(n);
    for (qsizetype i = 1; i < n - 1; ++i) {
        QChar c = aHeaderName[i];
        if (c == u'\\' && i + 1 < n - 1) {
            if (aHeaderName[i + 1] == u'u' && i + 5 < n - 1 && IsHexDigit(aHeaderName[i + 2]) &&
                IsHexDigit(aHeaderName[i + 3]) && IsHexDigit(aHeaderName[i + 4]) && IsHexDigit(aHeaderName[i + 5])) {
                c = QChar(char16_t(aHeaderName.mid(i + 2, 4).toUShort(nullptr, 16)));
                i += 5;
            } else {
                c = aHeaderName[++i];
            }
        }
        name += c;
    }
    // Only the exact form writing makes is a quoted name; anything else is a
    // header someone wrote by hand and means what it says.
    return EncodeSectionName(name) == aHeaderName ? name : aHeaderName;
}
