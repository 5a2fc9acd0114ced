/*
 * Reads an INI text once into sections and lines that are views into one decoded buffer, answers
 * look-ups from them and writes the whole back as UTF-8. Text set later goes into blocks whose
 * characters never move, so buffer, blocks and views must be dropped together, as Clear does.
 * Look-ups by name use a case-folded index, built on first need and dropped when a section is
 * erased. Saving streams pieces through TIniWriter, which remembers a failure until Commit throws
 * it, so the old file stands until the new content is written.
 */
#include "IniFile.h"

#include "Catalog.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Cuts spaces and tabs only; other Unicode white space stays part of a name or value. The result
// points into the same characters as s, which Parse needs to work out offsets by subtracting
// pointers.
QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString DecodeFile(const QByteArray& aData)
{
    // The bytes FF and FE never occur in UTF-8, so either order mark settles the encoding, and the
    // decoder takes the byte order from it.
    if (aData.startsWith("\xFF\xFE") || aData.startsWith("\xFE\xFF")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        return decode(aData);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    QString text = utf8(aData.startsWith("\xEF\xBB\xBF") ? QByteArrayView(aData).sliced(3) : QByteArrayView(aData));
    // One invalid sequence rejects UTF-8 for the whole text: a lone byte E4 makes every byte count
    // as one Latin-1 character, and that byte becomes U+00E4. Saving then writes it as UTF-8.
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
    // encodeName gives the same bytes Qt uses to open a file, so the standard library and QFile
    // mean the same file.
    return std::filesystem::path(QFile::encodeName(aFileName).toStdString());
#endif
}

// Wider than the split in Parse, which breaks lines only at "\n" and "\r": the Unicode separators
// and NUL are refused in written text as well.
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
    // A surrogate is fine only beside its partner: D83D followed by DE00 passes as a pair, while
    // D83D at the end of the name needs an escape.
    if (c.isHighSurrogate())
        return i + 1 >= aName.size() || !aName[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !aName[i - 1].isHighSurrogate();
    return false;
}

bool IsHexDigit(QChar c)
{
    return HexDigitValue(c) >= 0;
}

} // namespace

// With StartEmpty the file is not touched here; its name is kept for UpdateFile. A file that
// cannot be opened gives an empty object and no error.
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
    // UTF-8 is decoded piece by piece straight into the text: a large file
    // is never held twice. Other encodings take the plain road.
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qint64 got = file.read(piece.data(), piece.size());
    // A failed read returns -1, which must not become the length of the view.
    QByteArrayView head(piece.constData(), qMax<qint64>(got, 0));
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        LoadFromBytes(head.toByteArray() + file.readAll());
        return;
    }
    Clear();
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.sliced(3);
    // One decoder serves all pieces because it keeps state: a character whose bytes are split
    // between two pieces is completed by the next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInvalidToNull);
    // A UTF-8 byte never makes more than one UTF-16 unit.
    FText.resize(qMax<qsizetype>(file.size(), 0) + piece.size());
    qsizetype used = 0;
    while (got > 0) {
        if (FText.size() - used < head.size()) // the file grew while it was read
            FText.resize(FText.size() * 2);
        // appendToBuffer returns the position after the last unit written, so the difference is
        // the new fill level. Doubling is always enough room, since the buffer starts at no less
        // than one full piece.
        used = utf8.appendToBuffer(FText.data() + used, head) - FText.constData();
        got = file.read(piece.data(), piece.size());
        head = QByteArrayView(piece.constData(), qMax<qint64>(got, 0));
    }
    FText.truncate(used);
    if (utf8.hasError()) {
        // Files written by other tools in a legacy code page.
        file.seek(0);
        LoadFromBytes(file.readAll());
        return;
    }
    Parse();
}

// The views in the sections point into FText, so Clear drops them before the text is replaced.
void TIniFile::LoadFromBytes(const QByteArray& aData)
{
    Clear();
    FText = DecodeFile(aData);
    Parse();
}

// Splits FText into lines and files each under the section above it, or in the preamble. Only
// views and offsets are stored, so FText must not change afterwards until Clear.
void TIniFile::Parse()
{
    const QStringView text(FText);
    const qsizetype n = text.size();
    // The end of the line that starts at aPos, and where the next one starts.
    auto lineEnd = [&text, n](qsizetype aPos, qsizetype& aNext) {
        qsizetype end = aPos;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        aNext = end;
        // "\r\n" counts as one break, and a lone "\r" or "\n" as one too.
        if (aNext < n && text[aNext] == u'\r')
            ++aNext;
        if (aNext < n && text[aNext] == u'\n')
            ++aNext;
        return end;
    };
    auto isHeader = [](QStringView aRaw) { return TrimBlanks(aRaw).startsWith(u'['); };

    TSection* current = nullptr;
    qsizetype pos = 0, next = 0;
    while (pos < n) {
        const QStringView raw = text.mid(pos, lineEnd(pos, next) - pos);
        pos = next;
        const QStringView line = TrimBlanks(raw);
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // The name ends at the first "]": "[Main] x" has close = 5 and gives the four
            // characters "Main". Without a "]" the rest of the line is the name. The raw line is
            // kept for writing back.
            const QStringView name = TrimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
            // A repeated header adds to the section already read, unless
            // the caller wants every header as it stands.
            const qsizetype found = FSectionsApart ? -1 : FindSection(name.toString());
            // The pointer stays good until the next header, as sections are added only here and
            // current is set anew each time. Lines under a repeated header join the first section
            // and are later written there; the second header itself is dropped.
            current = found >= 0 ? &FSections[size_t(found)] : &AddSection(name, raw);
            // One allocation for the lines of the section.
            qsizetype count = 0;
            for (qsizetype p = pos, q = 0; p < n && !isHeader(text.mid(p, lineEnd(p, q) - p)); p = q)
                ++count;
            current->Lines.reserve(current->Lines.size() + size_t(count));
            continue;
        }
        TLine entry;
        entry.Text = raw;
        const qsizetype eq = line.indexOf(u'=');
        // A line that starts with "=" or ";", or has no "=", gets no key. It is kept as text and
        // still written back.
        if (eq > 0 && !line.startsWith(u';')) {
            const QStringView key = TrimBlanks(line.left(eq));
            QStringView value = TrimBlanks(line.mid(eq + 1));
            // One pair of matching quotes is taken off the value but stays in Text, so an
            // unchanged line is saved with it. The size test keeps a single quote character from
            // matching itself.
            if (value.size() >= 2 &&
                ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
                value = value.mid(1, value.size() - 2);
            // Offsets count from the start of the raw line. For two blanks followed by Key = "a
            // b", the key is at 2 with length 3 and the value at 9 with length 3.
            entry.KeyBegin = qint32(key.data() - raw.data());
            entry.KeyLength = qint32(key.size());
            entry.ValueBegin = qint32(value.data() - raw.data());
            entry.ValueLength = qint32(value.size());
        }
        (current ? current->Lines : FPreamble).push_back(entry);
    }
}

// Empties content, index and look-up memory in one go, as lines and sections hold views into FText
// and FMade. The file name and the options stay.
void TIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FIndex.clear();
    FIndexed = false;
    FLastName.clear();
    FLastIndex = -1;
    FMade.clear();
    FText.clear();
}

// Joins the parts into storage that lasts until Clear and returns a view of the result. A part may
// itself lie in the current block, as WriteString's old key can, because the block is never
// reallocated while it grows. Replaced text is not reclaimed before Clear.
QStringView TIniFile::Keep(std::initializer_list<QStringView> aParts)
{
    constexpr qsizetype BlockSize = 16 * 1024;
    qsizetype size = 0;
    for (QStringView part : aParts)
        size += part.size();
    // Appending within the capacity never moves the characters, so every
    // view handed out stays valid; a full block is left as it is.
    if (FMade.empty() || FMade.back().capacity() - FMade.back().size() < size) {
        // A text longer than the block size gets a block of its own length: 20000 characters
        // reserve 20000, a short one reserves 16384.
        FMade.emplace_back();
        FMade.back().reserve(std::max(BlockSize, size));
    }
    QString& block = FMade.back();
    const qsizetype at = block.size();
    for (QStringView part : aParts)
        block += part;
    return QStringView(block).mid(at, size);
}

// Returns the position of the first section of that name, or -1. The name found last is tried
// first by exact spelling; another spelling such as "MAIN" for "Main" goes through the folded
// index. Misses are not remembered, so adding a section needs no reset here.
qsizetype TIniFile::FindSection(const QString& aName) const
{
    if (FLastIndex >= 0 && !FLastName.isNull() && FLastName == aName)
        return FLastIndex;
    if (!FIndexed) {
        FIndex.clear();
        for (size_t i = FSections.size(); i-- > 0;) // backwards, so the first one wins
            FIndex.insert(AsciiUpper(FSections[i].Name.toString()), qsizetype(i));
        FIndexed = true;
    }
    const auto it = FIndex.constFind(AsciiUpper(aName));
    if (it == FIndex.cend())
        return -1;
    FLastName = aName;
    FLastIndex = it.value();
    return it.value();
}

// Appends without looking for the name; that is the caller's part. An existing index is extended
// only for a new name, so the first of several equal headers keeps the entry. The reference holds
// only until FSections changes again.
TIniFile::TSection& TIniFile::AddSection(QStringView aName, QStringView aHeader, const QString& aLookupName)
{
    if (FIndexed) {
        const QString key = AsciiUpper(aName.toString());
        if (!FIndex.contains(key)) {
            // The size before push_back is the position the new section is about to get.
            FIndex.insert(key, qsizetype(FSections.size()));
            if (!aLookupName.isNull()) {
                // The next write most likely goes to this section.
                FLastName = aLookupName;
                FLastIndex = qsizetype(FSections.size());
            }
        }
    }
    FSections.push_back(TSection{aName, aHeader, {}});
    return FSections.back();
}

// The first line with the key wins, and its value is cut to MaxValueLength UTF-16 units. A key
// with an empty value gives the empty text, not the default.
QString TIniFile::ReadValue(const TSection& aSection, const QString& aKey, const QString& aDefault)
{
    for (const auto& l : aSection.Lines)
        if (l.KeyLength > 0 && SameTextAscii(l.Key(), aKey))
            return l.Value().left(MaxValueLength).toString();
    return aDefault;
}

QString TIniFile::ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const
{
    const qsizetype s = FindSection(aSection);
    return s >= 0 ? ReadValue(FSections[size_t(s)], aKey, aDefault) : aDefault;
}

namespace {
qint32 IntegerOf(QString aText, qint32 aDefault)
{
    // Rewrites C-style hex for StrToIntDef: "0x1F" becomes "$1F". A bare "0x" has no digits and is
    // passed on as it is.
    if (aText.size() >= 3 && (aText.startsWith(QLatin1String("0x")) || aText.startsWith(QLatin1String("0X"))))
        aText = u'$' + aText.mid(2);
    return StrToIntDef(aText, aDefault);
}
} // namespace

qint32 TIniFile::ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const
{
    // A missing key arrives as an empty text, so it is treated just like a key with an empty
    // value.
    return IntegerOf(ReadString(aSection, aKey, QString()), aDefault);
}

// The position is not checked; it must lie between 0 and SectionCount() - 1. This is the way to
// reach a later section of the same name, which look-up by name never finds.
QString TIniFile::ReadStringAt(qsizetype aSection, const QString& aKey, const QString& aDefault) const
{
    return ReadValue(FSections[size_t(aSection)], aKey, aDefault);
}

qint32 TIniFile::ReadIntegerAt(qsizetype aSection, const QString& aKey, qint32 aDefault) const
{
    return IntegerOf(ReadStringAt(aSection, aKey, QString()), aDefault);
}

// Gives whole lines with their blanks and quotes, so they can be written back as they stand.
// Comments and blank lines are left out.
QStringList TIniFile::OtherLinesAt(qsizetype aSection, std::initializer_list<QString> aKnownKeys) const
{
    QStringList lines;
    for (const auto& l : FSections[size_t(aSection)].Lines) {
        if (l.KeyLength == 0)
            continue;
        const QStringView key = l.Key();
        if (std::none_of(aKnownKeys.begin(), aKnownKeys.end(),
                         [key](const QString& aKnown) { return SameTextAscii(key, aKnown); }))
            lines.append(l.Text.toString());
    }
    return lines;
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
    // Names come as they stand in the headers, still in quoted form where EncodeSectionName made
    // one.
    for (const auto& s : FSections)
        names.append(s.Name.toString());
    return names;
}

bool TIniFile::SectionExists(const QString& aSection) const
{
    return FindSection(aSection) >= 0;
}

// Throws if the text would not stay on one line. simplified() turns the breaks into spaces to keep
// the message itself on one line.
void TIniFile::CheckNoLineBreak(const QString& aText)
{
    for (QChar c : aText)
        if (IsLineBreak(c.unicode()))
            throw EIniFileException(
                QStringLiteral("A line break cannot be stored in an INI file: %1").arg(aText.simplified()));
}

// Checks all three texts before the first change, so a refused write leaves the content untouched.
// The section name goes between the brackets as given: one that needs quoting must come from
// EncodeSectionName.
void TIniFile::WriteString(const QString& aSection, const QString& aKey, const QString& aValue)
{
    CheckNoLineBreak(aSection);
    CheckNoLineBreak(aKey);
    CheckNoLineBreak(aValue);
    const qsizetype found = FindSection(aSection);
    TSection* s;
    if (found >= 0) {
        s = &FSections[size_t(found)];
    } else {
        const QStringView header = Keep({u"[", aSection, u"]"});
        // The name is a view into the kept header, without the brackets: in "[Main]" it is the
        // four characters from position 1.
        s = &AddSection(header.mid(1, header.size() - 2), header, aSection);
        s->Lines.reserve(4);
    }
    // A key written before keeps its place and its spelling.
    for (auto& l : s->Lines)
        if (l.KeyLength > 0 && SameTextAscii(l.Key(), aKey)) {
            const QStringView key = l.Key();
            // For key "Size" and value "12" the line is "Size=12", with the value at 5 and length
            // 2. Blanks and quotes of the old line go. Of repeated keys only the first is changed,
            // the one ReadValue returns.
            l = TLine{Keep({key, u"=", aValue}), 0, qint32(key.size()), qint32(key.size()) + 1, qint32(aValue.size())};
            return;
        }
    const TLine written{Keep({aKey, u"=", aValue}), 0, qint32(aKey.size()), qint32(aKey.size()) + 1,
                        qint32(aValue.size())};
    // New keys go after the last key, ahead of trailing blank lines.
    auto at = s->Lines.end();
    // With lines "A=1", "", "" the new key lands at index 1. A comment stops the walk, so the key
    // then follows it.
    while (at != s->Lines.begin() && std::prev(at)->KeyLength == 0 && TrimBlanks(std::prev(at)->Text).isEmpty())
        --at;
    s->Lines.insert(at, written);
}

void TIniFile::WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue)
{
    WriteString(aSection, aKey, QString::number(aValue));
}

// Removes the first section of that name. Every later section moves down one position, so the
// index and the remembered position must go; the next look-up builds them again. Positions a
// caller holds are shifted too.
void TIniFile::EraseSection(const QString& aSection)
{
    const qsizetype found = FindSection(aSection);
    if (found < 0)
        return;
    FSections.erase(FSections.begin() + found);
    FIndex.clear();
    FIndexed = false;
    FLastName.clear();
    FLastIndex = -1;
}

void TIniFile::WriteLines(QString& aOut, const std::vector<TLine>& aLines)
{
    for (const auto& l : aLines) {
        aOut += l.Text;
        aOut += u'\n';
    }
}

void TIniFile::WriteSection(QString& aOut, const TSection& aSection)
{
    aOut += aSection.Header;
    aOut += u'\n';
    WriteLines(aOut, aSection.Lines);
}

// Pieces of about this many characters go to the sink: the file is never
// held twice in memory, and a write costs the same per section at any size.
constexpr qsizetype PieceSize = 32 * 1024;

// Hands the content to aSink in pieces and stops with false once the sink refuses one. Pieces end
// after a whole section, so one may be much longer than PieceSize, but no surrogate pair is split
// before it is turned into UTF-8.
template <typename TSink> bool TIniFile::Serialize(TSink&& aSink) const
{
    QString piece;
    piece.reserve(PieceSize + 1024);
    WriteLines(piece, FPreamble);
    for (const auto& s : FSections) {
        WriteSection(piece, s);
        if (piece.size() >= PieceSize) {
            if (!aSink(piece))
                return false;
            // resize(0) keeps the reserved memory for the next piece.
            piece.resize(0);
        }
    }
    return piece.isEmpty() || aSink(piece);
}

QByteArray TIniFile::ToBytes() const
{
    QByteArrayList pieces;
    Serialize([&pieces](const QString& aPiece) {
        pieces.append(aPiece.toUtf8());
        return true;
    });
    return pieces.join();
}

void TIniFile::UpdateFile()
{
    UpdateFile(QString());
}

void TIniFile::UpdateFile(const QString& aBackupFileName)
{
    TIniWriter writer(FFileName);
    // The sink never refuses: the writer remembers a failure and Commit throws it. If anything
    // throws, the writer's destructor drops the temporary file.
    Serialize([&writer](const QString& aPiece) {
        writer.WriteText(aPiece);
        return true;
    });
    writer.Commit(aBackupFileName);
}

void TIniFile::MoveToBackup(const QString& aFileName, const QString& aBackupFileName)
{
    // exists() is false for a link whose target is gone, yet the link itself can still be moved;
    // hence the second test.
    if (!QFileInfo(aFileName).exists() && !QFileInfo(aFileName).isSymLink()) {
        QFile::remove(aBackupFileName);
        return;
    }
    std::error_code error;
    std::filesystem::rename(FsPath(aFileName), FsPath(aBackupFileName), error);
    if (error)
        throw WriteError(aFileName);
}

// Builds the exception but does not throw it. The German text is the message id passed to gettext,
// and the path is filled in after the look-up.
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
    // A link cannot be created over an existing name, so a leftover temporary has to go first. The
    // error is ignored, as the file is usually not there.
    std::filesystem::remove(FsPath(temporary), error);
    // The link keeps the old content alive under the second name when the commit later renames the
    // new file over the first.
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

TIniWriter::TIniWriter(QString aFileName)
    : FFileName(std::move(aFileName)), FFile(std::make_unique<QSaveFile>(FFileName))
{
    // The per-user folder is made by the first save, not before.
    ForceDirectories(QFileInfo(FFileName).absolutePath());
    // A failed open is not thrown here; FFailed holds it until Commit.
    FFailed = !FFile->open(QIODevice::WriteOnly);
    FPiece.reserve(PieceSize + 1024);
}

// An uncommitted QSaveFile removes its temporary file.
TIniWriter::~TIniWriter() = default;

// Sends the collected text on once it has reached aAtLeast characters. After a failure the text is
// still dropped, so memory stays bounded, and FFailed is not reset.
void TIniWriter::Pass(qsizetype aAtLeast)
{
    if (FPiece.size() < aAtLeast)
        return;
    if (!FFailed) {
        const QByteArray bytes = FPiece.toUtf8();
        FFailed = FFile->write(bytes) != bytes.size();
    }
    FPiece.resize(0);
}

void TIniWriter::WriteSection(const QString& aName)
{
    TIniFile::CheckNoLineBreak(aName);
    FPiece += u'[';
    FPiece += aName;
    FPiece += QLatin1String("]\n");
    Pass(PieceSize);
}

void TIniWriter::WriteString(const QString& aKey, const QString& aValue)
{
    TIniFile::CheckNoLineBreak(aKey);
    TIniFile::CheckNoLineBreak(aValue);
    FPiece += aKey;
    FPiece += u'=';
    FPiece += aValue;
    FPiece += u'\n';
    Pass(PieceSize);
}

void TIniWriter::WriteLine(const QString& aLine)
{
    TIniFile::CheckNoLineBreak(aLine);
    FPiece += aLine;
    FPiece += u'\n';
    Pass(PieceSize);
}

void TIniWriter::SetOwnerOnly()
{
    // Before any byte is written, so the content is never readable by others.
    if (!FFailed && !FFile->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        FFailed = true;
}

// Unlike the other writes it takes text with line breaks, since Serialize passes whole sections.
void TIniWriter::WriteText(QStringView aText)
{
    FPiece += aText;
    Pass(PieceSize);
}

// The order matters: remaining text, flush, backup, then the rename. Until commit() a failure
// cancels the writing and the old file stays in place.
void TIniWriter::Commit(const QString& aBackupFileName)
{
    // A threshold of 1 sends whatever is left, however short.
    Pass(1);
    // QSaveFile commits even after its buffer failed to reach the disk, so
    // the flush is checked here: a short file must never replace a whole one.
    if (FFailed || !FFile->flush()) {
        FFile->cancelWriting();
        throw TIniFile::WriteError(FFileName);
    }
    bool hadFile = false;
    if (!aBackupFileName.isEmpty()) {
        try {
            hadFile = KeepBackup(FFileName, aBackupFileName);
        } catch (...) {
            FFile->cancelWriting();
            throw;
        }
    }
    if (!FFile->commit())
        throw TIniFile::WriteError(FFileName);
    if (!aBackupFileName.isEmpty() && !hadFile)
        QFile::remove(aBackupFileName);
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

// Undoes the quoting, then encodes the result again and accepts it only if that gives the same
// header. A header "Main" in quotes decodes to Main, which needs no quotes, so the header's name
// keeps them.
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
                // Takes the character after the backslash as it is. For anything but a doubled
                // backslash the comparison at the end then rejects the decoded name.
                c = aHeaderName[++i];
            }
        }
        name += c;
    }
    // Only the exact form writing makes is a quoted name; anything else is a
    // header someone wrote by hand and means what it says.
    return EncodeSectionName(name) == aHeaderName ? name : aHeaderName;
}
