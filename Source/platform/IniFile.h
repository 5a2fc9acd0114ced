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

    explicit TIniFile(QString aFileName);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& aSection, const QString& aKey, const QString& aDefault) const;
    qint32 ReadInteger(const QString& aSection, const QString& aKey, qint32 aDefault) const;
    QStringList ReadSections() const;
    bool SectionExists(const QString& aSection) const;

    // Changes the copy in memory only; UpdateFile writes it.
    void WriteString(const QString& aSection, const QString& aKey, const QString& aValue);
    void WriteInteger(const QString& aSection, const QString& aKey, qint32 aValue);
    void EraseSection(const QString& aSection);
    void Clear();

    // Replaces the file with the content in memory, all or nothing.
    void UpdateFile();

    // Serialized form of the content in memory.
    QByteArray ToBytes() const;
    void LoadFromBytes(const QByteArray& aData);

private:
    struct TLine
    {
        QString Key;  // empty for a comment or blank line
        QString Value;
        QString Raw;  // the line as read, kept for comments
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
    static void CheckNoLineBreak(const QString& aText);

    QString FFileName;
    std::vector<TLine> FPreamble;  // lines before the first section
    std::vector<TSection> FSections;
    QHash<QString, size_t> FIndex;  // folded name -> position in FSections
};
