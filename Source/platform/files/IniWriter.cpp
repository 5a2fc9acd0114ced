#include "platform/files/IniWriter.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/IniFile.h"
#include "platform/system/ProgramPaths.h"

#include <QFileInfo>

namespace {

// The per-user folder is made by the first save, not before.
QString WithFolderMade(QString aFileName)
{
    ForceDirectories(QFileInfo(aFileName).absolutePath());
    return aFileName;
}

} // namespace

TIniWriter::TIniWriter(QString aFileName)
    : FFileName(WithFolderMade(std::move(aFileName))), FFile(std::make_unique<TAtomicFile>(FFileName))
{
    // Refused before anything is written: nothing is lost but the effort.
    if (FFile->Refusal())
        throw TIniFile::WriteError(*FFile->Refusal());
    FPiece.reserve(PieceSize + 1024);
}

TIniWriter::~TIniWriter() = default;

void TIniWriter::Pass(qsizetype aAtLeast)
{
    if (FPiece.size() < aAtLeast)
        return;
    if (!FFailed) {
        const QByteArray bytes = FPiece.toUtf8();
        FFailed = FFile->Device().write(bytes) != bytes.size();
        if (FFailed)
            FReason = qt_error_string(); // the system's word, before anything else can change it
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
    if (!FFailed && !FFile->SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        FFailed = true;
}

void TIniWriter::WriteText(QStringView aText)
{
    FPiece += aText;
    Pass(PieceSize);
}

void TIniWriter::Commit(const QString& aBackupFileName)
{
    Pass(1);
    if (FFailed) {
        FFile.reset(); // nothing of it stays
        throw TIniFile::WriteError(FFileName, FReason);
    }
    if (const auto error = FFile->Commit(aBackupFileName))
        throw TIniFile::WriteError(*error);
}
