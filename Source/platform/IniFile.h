#pragma once

#include "Exception.h"

#include <QString>
#include <QStringList>
#include <QHash>
#include <vector>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

// An INI file held in memory: parsed once, changed in place, written back whole
// and atomically by UpdateFile. Section and key names match with ASCII case
// folding; unknown sections, keys and comment lines survive a rewrite.
class TIniFile
{
public:
    static constexpr qsizetype MaxValueLength = 2047;

    // Options of the constructor.
    static constexpr int StartEmpty = 1;    // do not read the file: it is to be written anew
    static constexpr int SectionsApart = 2; // a repeated header starts a section of its own

    explicit TIniFile(QString aFileName, int aOptions = 0);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const;
    qint32 ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString& aSection) const;

    // The sections by position, in file order; with SectionsApart a repeated
    // header has a position of its own.
    qsizetype SectionCount() const { return qsizetype(FSections.size()); }
    const QString& SectionName(qsizetype aSection) const { return FSections[size_t(aSection)].Name; }
    QString ReadStringAt(qsizetype aSection, const QString& aKey, const QString& aDefault) const;
    qint32 ReadIntegerAt(qsizetype aSection, const QString& aKey, qint32 aDefault) const;
    // The sections from aFirst to the end exactly as they were read (line
    // breaks become "\n"), for writing back what was not understood.
    QString SectionsText(qsizetype aFirst) const;

    // Changes the copy in memory only; UpdateFile writes it.
    void WriteString(const QString& aSection, const QString& aKey, const QString& aValue);
    void WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue);
    void EraseSection(const QString& aSection);
    void Clear();
    // Text written as it is after the last section.
    void SetTrailingText(const QString& aText) { FTrailingText = aText; }

    // Replaces the file with the content in memory, all or nothing.
    void UpdateFile();
    // The same, keeping the file it replaces as aBackupFileName. At every
    // instant a complete file stands under one of the two names: the backup is
    // linked (or copied) aside and renamed into place while the file itself
    // is still there, then the new content, written and flushed in full,
    // replaces the file in one rename. Without a previous file the backup is
    // removed afterwards, as it belongs to no file.
    void UpdateFile(const QString& aBackupFileName);
    // Moves aFileName to aBackupFileName in one rename, replacing the backup;
    // without aFileName the backup is removed (a failure to remove is ignored).
    static void MoveToBackup(const QString& aFileName, const QString& aBackupFileName);

    // Serialized form of the content in memory.
    QByteArray ToBytes() const;
    void LoadFromBytes(const QByteArray& aData);

    // A section name in the form that reads back as the same name. A header
    // trims blanks and ends at the first "]", and a name must stay on its
    // line, so a name with blanks at either end, a "]", a line break or half
    // a surrogate pair is written in double quotes with backslash escapes:
    // "\\" for "\", "\uXXXX" (hex code unit) for the others. A name that is
    // itself in double quotes gets a pair more. Every other name is written as
    // it is. Reading undoes the quotes only where they are exactly what
    // writing makes, so hand-written headers read as they always did.
    static QString EncodeSectionName(const QString& aName);
    static QString DecodeSectionName(const QString& aHeaderName);

    // The error of a write the system refuses.
    static EIniFileException WriteError(const QString& aFileName);

private:
    struct TLine
    {
        QString Key; // empty for a comment or blank line
        QString Value;
        QString Raw; // the line as read, kept for comments
    };
    struct TSection
    {
        QString Name;
        QString RawHeader;
        std::vector<TLine> Lines;
    };

    void Load();
    TSection* FindSection(const QString& aName);
    TSection& AddSection(const QString& aName, const QString& aRawHeader);
    const TSection* FindSection(const QString& aName) const;
    static QString ReadValue(const TSection& aSection, const QString& aKey, const QString& aDefault);
    static void CheckNoLineBreak(const QString& aText);
    static void WriteSection(QString& aOut, const TSection& aSection);
    static void WriteLines(QString& aOut, const std::vector<TLine>& aLines);

    QString FFileName;
    bool FSectionsApart = false;
    std::vector<TLine> FPreamble; // lines before the first section
    std::vector<TSection> FSections;
    QHash<QString, size_t> FIndex; // folded name -> first position in FSections
    QString FTrailingText;
};
