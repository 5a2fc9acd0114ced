#pragma once

#include "platform/files/IniSectionName.h"
#include "platform/files/TextFile.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// A refused write; the message is the program's, the reason the system's.
class EIniFileException : public EFileException
{
public:
    explicit EIniFileException(QString aMessage, QString aReason = QString())
        : EFileException(std::move(aMessage)), FReason(std::move(aReason))
    {
    }
    const QString& Reason() const { return FReason; }

private:
    QString FReason;
};

class QIODevice;
class TAtomicFile;
struct TFileError;

// An INI file held in memory: parsed once, changed in place, written back whole
// and atomically by UpdateFile. Section and key names match with ASCII case
// folding; unknown sections, keys and comment lines survive a rewrite. As in
// the profile files this format comes from, a name answers with its first
// section only: a later header of the same name is kept as it stands, never
// read by name and never written into.
class TIniFile
{
public:
    static constexpr qsizetype MaxValueLength = 2047;

    // Options of the constructor.
    static constexpr int StartEmpty = 1;    // do not read the file: it is to be written anew
    static constexpr int SectionsApart = 2; // ReadSections lists a repeated header again

    // Reads the file unless StartEmpty: a missing file is an empty one; any
    // other file that is not a readable regular file raises EFileException.
    explicit TIniFile(QString aFileName, int aOptions = 0);
    // Its lines point into texts it owns: it moves, it is not copied.
    TIniFile(TIniFile&&) = default;
    TIniFile& operator=(TIniFile&&) = default;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const;
    qint32 ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString& aSection) const;

    // The sections by position, in file order; a repeated header has a
    // position of its own.
    qsizetype SectionCount() const { return qsizetype(FSections.size()); }
    QString SectionName(qsizetype aSection) const { return FSections[size_t(aSection)].Name.toString(); }
    // The same, valid while this object lives and is not changed.
    QStringView SectionNameView(qsizetype aSection) const { return FSections[size_t(aSection)].Name; }
    QString ReadStringAt(qsizetype aSection, const QString& aKey, const QString& aDefault) const;
    qint32 ReadIntegerAt(qsizetype aSection, const QString& aKey, qint32 aDefault) const;
    // Calls aVisit(key, value, line) for each key line of the section at
    // aSection in file order, the value as ReadStringAt gives it: a whole
    // section read in one pass, nothing copied.
    template <typename TVisit> void ForEachKeyAt(qsizetype aSection, TVisit&& aVisit) const
    {
        for (const TLine& line : FSections[size_t(aSection)].Lines)
            if (line.KeyLength > 0)
                aVisit(line.Key(), line.Value().left(MaxValueLength), line.Text);
    }
    // A value as ReadIntegerAt reads it.
    static qint32 IntegerValue(QStringView aText, qint32 aDefault);
    // The sections from aFirst to the end exactly as they were read (line
    // breaks become "\n"), for writing back what was not understood.
    QString SectionsText(qsizetype aFirst) const;

    // Changes the copy in memory only; UpdateFile writes it.
    void WriteString(const QString& aSection, const QString& aKey, const QString& aValue);
    void WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue);
    void EraseSection(const QString& aSection);
    void Clear();

    // Replaces the file with the content in memory, all or nothing.
    void UpdateFile();
    // The same, keeping the file it replaces as aBackupFileName (see TIniWriter::Commit).
    void UpdateFile(const QString& aBackupFileName);
    // Moves aFileName to aBackupFileName in one rename, replacing the backup;
    // without aFileName the backup is removed (a failure to remove is ignored).
    static void MoveToBackup(const QString& aFileName, const QString& aBackupFileName);

    // The content in memory as UTF-8, and content read from a device (to
    // its end) or from bytes, decoded as every file is (see DecodeText).
    bool WriteTo(QIODevice& aDevice) const;
    QByteArray ToBytes() const;
    void LoadFrom(QIODevice& aDevice);
    void LoadFromBytes(const QByteArray& aData);

    // See EncodeIniSectionName.
    static QString EncodeSectionName(const QString& aName) { return EncodeIniSectionName(aName); }
    static QString DecodeSectionName(const QString& aHeaderName) { return DecodeIniSectionName(aHeaderName); }

    // The error of a write the system refuses.
    static EIniFileException WriteError(const QString& aFileName, const QString& aReason = QString());
    // The same for an error of a save, with its own message where it has one.
    static EIniFileException WriteError(const TFileError& aError);

    // Refuses a text that would break its line.
    static void CheckNoLineBreak(const QString& aText);

private:
    // Lines and headers are views: into the text read, or into a text this
    // object made when it wrote a line. A file of many sections thus costs
    // one allocation per section, not several per line.
    struct TLine
    {
        QStringView Text; // as written to the file
        qint32 KeyBegin = 0, KeyLength = 0, ValueBegin = 0, ValueLength = 0;

        QStringView Key() const { return Text.mid(KeyBegin, KeyLength); }
        QStringView Value() const { return Text.mid(ValueBegin, ValueLength); }
    };
    struct TSection
    {
        QStringView Name;
        QStringView Header;
        std::vector<TLine> Lines;
    };

    void Parse();
    qsizetype FindSection(const QString& aName) const;
    TSection& AddSection(QStringView aName, QStringView aHeader, const QString& aLookupName = QString());
    QStringView Keep(std::initializer_list<QStringView> aParts);
    static QString ReadValue(const TSection& aSection, const QString& aKey, const QString& aDefault);
    static void WriteSection(QString& aOut, const TSection& aSection);
    static void WriteLines(QString& aOut, const std::vector<TLine>& aLines);
    template <typename TSink> bool Serialize(TSink&& aSink) const;

    QString FFileName;
    bool FSectionsApart = false;
    QString FText;                // the text read
    std::vector<QString> FMade;   // texts made by writes, in blocks that never grow past their capacity
    std::vector<TLine> FPreamble; // lines before the first section
    std::vector<TSection> FSections;
    // Folded name -> first position in FSections; built at the first look-up
    // by name, so reading by position never pays for it.
    mutable QHash<QString, qsizetype> FIndex;
    mutable bool FIndexed = false;
    mutable QString FLastName; // the section last looked up, as writes come key after key
    mutable qsizetype FLastIndex = -1;
};
