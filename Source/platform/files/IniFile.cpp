/*
 * Holds an INI text in memory as lines that are views, not copies: read lines point into FText,
 * written ones into the blocks of FMade. Parse splits the text into a preamble and sections, the
 * readers look keys up in them, WriteString replaces or adds single lines, and Serialize puts
 * everything out again, untouched lines as they were. FText must not change while lines exist, so
 * each load calls Clear first and Parse last. Lookups by name share a lazily built index and the
 * last section found; the const readers update both, so threads sharing one object need a lock
 * around it.
 */
#include "platform/files/IniFile.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/IniWriter.h"
#include "platform/text/Catalog.h"
#include "platform/text/IntegerText.h"
#include "platform/text/AsciiText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The result points into s even when nothing is left of it; Parse relies on that when it subtracts
// data pointers to get offsets.
QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

TIniFile::TIniFile(QString aFileName, int aOptions)
    : FFileName(std::move(aFileName)), FSectionsApart((aOptions & SectionsApart) != 0)
{
    // FFileName is kept, so a later UpdateFile replaces the whole file with only what was written
    // into this object.
    if (aOptions & StartEmpty)
        return;
    if (auto text = ReadTextFile(FFileName)) {
        // Moved into FText before parsing, because the lines will point at its characters.
        FText = std::move(*text);
        Parse();
    }
}

void TIniFile::LoadFrom(QIODevice& aDevice)
{
    Clear();
    // Clear has already run, so after this error the former content is gone too. The shift turns
    // bytes into MiB: 1048576 becomes 1.
    if (!DecodeText(aDevice, FText))
        throw EFileException(QStringLiteral("The INI text is larger than %1 MiB.").arg(MaxTextFileSize >> 20));
    Parse();
}

void TIniFile::LoadFromBytes(const QByteArray& aData)
{
    Clear();
    if (aData.size() > MaxTextFileSize)
        throw EFileException(QStringLiteral("The INI text is larger than %1 MiB.").arg(MaxTextFileSize >> 20));
    DecodeText(QByteArrayView(aData), FText);
    Parse();
}

// Expects no sections or lines from an earlier text, since it appends. Every line is kept, also
// comments, blanks and text without a key; those have KeyLength 0, which is how the other methods
// pass them over.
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
        // CR before LF, so CR LF counts as one break: in "a\r\nb" the line ends at 1 and the next
        // starts at 3. A lone CR or LF ends a line as well.
        if (aNext < n && text[aNext] == u'\r')
            ++aNext;
        if (aNext < n && text[aNext] == u'\n')
            ++aNext;
        return end;
    };

    // A section's lines gather here and go into it in one allocation when
    // the next header or the end comes: one pass, one block per section.
    std::vector<TLine> pending;
    // Null until the first header; lines met before it go to FPreamble.
    TSection* current = nullptr;
    const auto flush = [&] {
        std::vector<TLine>& lines = current ? current->Lines : FPreamble;
        lines.insert(lines.end(), pending.begin(), pending.end());
        pending.clear();
    };
    qsizetype pos = 0, next = 0;
    while (pos < n) {
        const QStringView raw = text.mid(pos, lineEnd(pos, next) - pos);
        pos = next;
        const QStringView line = TrimBlanks(raw);
        if (line.startsWith(u'[')) {
            // The lines gathered so far belong to the section before this header, so they must go
            // out while current still points to it.
            flush();
            const qsizetype close = line.indexOf(u']');
            // Without a closing bracket the rest of the line is the name. For "[ Main ] x" the
            // name is "Main", while the raw line is kept as the header and written back whole.
            const QStringView name = TrimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
            // A repeated header is a section of its own; looked up by name,
            // the first one answers.
            current = &AddSection(name, raw);
            continue;
        }
        TLine entry;
        entry.Text = raw;
        const qsizetype eq = line.indexOf(u'=');
        // A line that starts with "=" has no key and one that starts with ";" is a comment; both
        // are kept as plain text.
        if (eq > 0 && !line.startsWith(u';')) {
            const QStringView key = TrimBlanks(line.left(eq));
            QStringView value = TrimBlanks(line.mid(eq + 1));
            // One matching pair of quotes goes, blanks inside it stay. The size check keeps a
            // single quote character from counting as both ends.
            if (value.size() >= 2 &&
                ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
                value = value.mid(1, value.size() - 2);
            // Offsets count from the raw line, not the trimmed one: two blanks and then Name = "x
            // y" give key 2, length 4, and value 10, length 3.
            entry.KeyBegin = qint32(key.data() - raw.data());
            entry.KeyLength = qint32(key.size());
            entry.ValueBegin = qint32(value.data() - raw.data());
            entry.ValueLength = qint32(value.size());
        }
        pending.push_back(entry);
    }
    flush();
}

void TIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FIndex.clear();
    FIndexed = false;
    FLastName.clear();
    FLastIndex = -1;
    FMade.clear();
    // Kept room: a reader used again for the next piece of a file reuses it.
    FText.resize(0);
}

QStringView TIniFile::Keep(std::initializer_list<QStringView> aParts)
{
    constexpr qsizetype BlockSize = 16 * 1024;
    // The sum is needed first, so that all parts land side by side in one block. With 10
    // characters free, a line of 12 opens a new block; one longer than BlockSize gets a block of
    // its own size.
    qsizetype size = 0;
    for (QStringView part : aParts)
        size += part.size();
    // Appending within the capacity never moves the characters, so every
    // view handed out stays valid; a full block is left as it is.
    if (FMade.empty() || FMade.back().capacity() - FMade.back().size() < size) {
        FMade.emplace_back();
        FMade.back().reserve(std::max(BlockSize, size));
    }
    QString& block = FMade.back();
    const qsizetype at = block.size();
    for (QStringView part : aParts)
        block += part;
    return QStringView(block).mid(at, size);
}

qsizetype TIniFile::FindSection(const QString& aName) const
{
    // The short way for repeated calls with one section; it compares the exact spelling, and
    // another spelling goes through the index.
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

// Appends a section even when the name exists already. An index not built yet is left alone, as
// FindSection will build it from all sections.
TIniFile::TSection& TIniFile::AddSection(QStringView aName, QStringView aHeader, const QString& aLookupName)
{
    if (FIndexed) {
        const QString key = AsciiUpper(aName.toString());
        if (!FIndex.contains(key)) {
            // The section is not appended yet, so the present count is the position it will get.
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

// The first of several equal keys answers. A key with an empty value gives an empty string, not
// the default, and a value longer than MaxValueLength is cut.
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
    // "0x1F" is passed on as "$1F"; a bare "0x" is too short and goes on unchanged.
    if (aText.size() >= 3 && (aText.startsWith(QLatin1String("0x")) || aText.startsWith(QLatin1String("0X"))))
        aText = u'$' + aText.mid(2);
    return StrToIntDef(aText, aDefault);
}
} // namespace

qint32 TIniFile::ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const
{
    return IntegerOf(ReadString(aSection, aKey, QString()), aDefault);
}

// Takes a position instead of a name, which also reaches repeated sections that a lookup by name
// passes over. The position is not checked: it must be at least 0 and below the number of
// sections.
QString TIniFile::ReadStringAt(qsizetype aSection, const QString& aKey, const QString& aDefault) const
{
    return ReadValue(FSections[size_t(aSection)], aKey, aDefault);
}

qint32 TIniFile::ReadIntegerAt(qsizetype aSection, const QString& aKey, qint32 aDefault) const
{
    return IntegerOf(ReadStringAt(aSection, aKey, QString()), aDefault);
}

qint32 TIniFile::IntegerValue(QStringView aText, qint32 aDefault)
{
    // The flags' own values, read without a copy.
    if (aText.size() == 1 && aText[0] >= u'0' && aText[0] <= u'9')
        return aText[0].unicode() - u'0';
    return IntegerOf(aText.toString(), aDefault);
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
    // With sections [A], [B], [A] this lists A, B, because the second A is not the one FindSection
    // gives; with FSectionsApart it lists A, B, A.
    for (size_t i = 0; i < FSections.size(); ++i)
        if (FSectionsApart || FindSection(FSections[i].Name.toString()) == qsizetype(i))
            names.append(FSections[i].Name.toString());
    return names;
}

bool TIniFile::SectionExists(const QString& aSection) const
{
    return FindSection(aSection) >= 0;
}

// A break inside a value would end its line, and the rest would be read back as a line of its own,
// even as a section header.
void TIniFile::CheckNoLineBreak(const QString& aText)
{
    for (QChar c : aText)
        if (IsIniLineBreak(c.unicode()))
            throw EIniFileException(
                QStringLiteral("A line break cannot be stored in an INI file: %1").arg(aText.simplified()));
}

void TIniFile::WriteString(const QString& aSection, const QString& aKey, const QString& aValue)
{
    // All three are checked before anything changes, so a refused write leaves the content as it
    // was.
    CheckNoLineBreak(aSection);
    CheckNoLineBreak(aKey);
    CheckNoLineBreak(aValue);
    const qsizetype found = FindSection(aSection);
    TSection* s;
    if (found >= 0) {
        s = &FSections[size_t(found)];
    } else {
        const QStringView header = Keep({u"[", aSection, u"]"});
        // Name and header share the kept characters: of "[Main]", 6 long, the 4 from position 1
        // are the name.
        s = &AddSection(header.mid(1, header.size() - 2), header, aSection);
        s->Lines.reserve(4);
    }
    // A key written before keeps its place and its spelling.
    for (auto& l : s->Lines)
        if (l.KeyLength > 0 && SameTextAscii(l.Key(), aKey)) {
            const QStringView key = l.Key();
            // Blanks and quotes of the old line are dropped. For Size and 12 the line is
            // "Size=12", with key 0, length 4, and value 5, length 2.
            l = TLine{Keep({key, u"=", aValue}), 0, qint32(key.size()), qint32(key.size()) + 1, qint32(aValue.size())};
            return;
        }
    const TLine written{Keep({aKey, u"=", aValue}), 0, qint32(aKey.size()), qint32(aKey.size()) + 1,
                        qint32(aValue.size())};
    // New keys go after the last key, ahead of trailing blank lines.
    auto at = s->Lines.end();
    // A comment stops the walk: after A=1, ;note and an empty line, the new key lands below ;note.
    while (at != s->Lines.begin() && std::prev(at)->KeyLength == 0 && TrimBlanks(std::prev(at)->Text).isEmpty())
        --at;
    s->Lines.insert(at, written);
}

void TIniFile::WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue)
{
    WriteString(aSection, aKey, QString::number(aValue));
}

// Erases the first section of that name; a repeated one then answers in its place. Later sections
// move down by one, so the index and the remembered position are dropped and built anew on the
// next lookup.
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

// Each line ends in a single LF, whatever break it was read with, and a last line without one
// gains it.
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

// Hands the text over in pieces, cut only between sections, so a piece can be longer than
// PieceSize. Each ends with a line end, so converting pieces to UTF-8 one by one never splits a
// surrogate pair. Empty content does not call the sink; a sink returning false stops the rest.
template <typename TSink> bool TIniFile::Serialize(TSink&& aSink) const
{
    QString piece;
    piece.reserve(TIniWriter::PieceSize + 1024);
    WriteLines(piece, FPreamble);
    for (const auto& s : FSections) {
        WriteSection(piece, s);
        if (piece.size() >= TIniWriter::PieceSize) {
            if (!aSink(piece))
                return false;
            piece.resize(0);
        }
    }
    return piece.isEmpty() || aSink(piece);
}

bool TIniFile::WriteTo(QIODevice& aDevice) const
{
    return Serialize([&aDevice](const QString& aPiece) {
        const QByteArray bytes = aPiece.toUtf8();
        // A short write counts as a failure; pieces written before it stay in the device.
        return aDevice.write(bytes) == bytes.size();
    });
}

QByteArray TIniFile::ToBytes() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteTo(buffer);
    return bytes;
}

void TIniFile::UpdateFile()
{
    UpdateFile(QString());
}

// The file is not read again here: whatever another program stored in it since it was loaded is
// replaced. Commit comes last, once the whole text has been handed to the writer.
void TIniFile::UpdateFile(const QString& aBackupFileName)
{
    TIniWriter writer(FFileName);
    Serialize([&writer](const QString& aPiece) {
        writer.WriteText(aPiece);
        return true;
    });
    writer.Commit(aBackupFileName);
}

void TIniFile::MoveToBackup(const QString& aFileName, const QString& aBackupFileName)
{
    // exists() follows a link, so a link to nothing needs the second test to be moved rather than
    // taken for a missing file. With no file at all, an older backup goes.
    if (!QFileInfo(aFileName).exists() && !QFileInfo(aFileName).isSymLink()) {
        QFile::remove(aBackupFileName);
    } else {
        std::error_code error;
        // Moves the name itself, a link included, and replaces an earlier backup. On failure the
        // leftovers are not touched, as the error is raised first.
        std::filesystem::rename(FsPath(aFileName), FsPath(aBackupFileName), error);
        if (error)
            throw WriteError(aFileName, QString::fromLocal8Bit(error.message()));
    }
    TAtomicFile::RemoveLeftovers(aFileName, aBackupFileName);
}

EIniFileException TIniFile::WriteError(const QString& aFileName, const QString& aReason)
{
    // The message marks the place with %s, which arg() does not fill, hence ReplaceFirst.
    return EIniFileException(ReplaceFirst(gettext(QStringLiteral("In %s kann nicht geschrieben werden")),
                                          QStringLiteral("%s"), QDir::toNativeSeparators(aFileName)),
                             aReason);
}

EIniFileException TIniFile::WriteError(const TFileError& aError)
{
    // A message of its own is used as it stands, without the file name being added.
    return aError.Message.isEmpty() ? WriteError(aError.FileName, aError.Reason)
                                    : EIniFileException(aError.Message, aError.Reason);
}
