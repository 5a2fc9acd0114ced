#pragma once

#include <QString>
#include <QStringView>
#include <memory>

class TAtomicFile;

// Writes a new INI file from beginning to end without holding it in memory,
// and puts it in place of the old one in a single step (TAtomicFile).
class TIniWriter
{
public:
    // Text goes to the file in pieces of about this many characters: the
    // file is never held twice in memory, and a write costs the same per
    // section at any size.
    static constexpr qsizetype PieceSize = 32 * 1024;

    // Raises at once when the file may not be saved at all (a link there
    // that is not followed, see TAtomicFile).
    explicit TIniWriter(QString aFileName);
    ~TIniWriter();
    TIniWriter(const TIniWriter&) = delete;
    TIniWriter& operator=(const TIniWriter&) = delete;

    void WriteSection(const QString& aName);
    void WriteString(const QString& aKey, const QString& aValue);
    // A line as it is, with a line break after it.
    void WriteLine(const QString& aLine);
    // Makes the file readable and writable by its owner alone (mode 0600).
    void SetOwnerOnly();
    // Text as it is; it should end with a line break.
    void WriteText(QStringView aText);

    // Flushes the whole new file and then replaces the old one with it; raises
    // "In %s kann nicht geschrieben werden" and leaves the old file as it was
    // when any write failed. With aBackupFileName the replaced file is kept
    // under that name (see TAtomicFile::Commit).
    void Commit(const QString& aBackupFileName = QString());

private:
    void Pass(qsizetype aAtLeast);

    QString FFileName;
    std::unique_ptr<TAtomicFile> FFile;
    QString FPiece;
    QString FReason;
    bool FFailed = false;
};
