#include "platform/files/TextFile.h"

#include "platform/text/Catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The file's own byte-order mark is dropped once, at its start; a U+FEFF that
// begins a later line or block is text.
constexpr auto LineFlags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

bool IsLineBreakByte(char c)
{
    return c == '\n' || c == '\r';
}

// Lines that are valid UTF-8 as UTF-8, the others as Latin-1. UTF-8 never
// uses the bytes of CR and LF inside a character, so lines are cut on bytes.
void AppendLineByLine(QString& aText, QByteArrayView aBlock)
{
    qsizetype pos = 0;
    const qsizetype n = aBlock.size();
    while (pos < n) {
        qsizetype end = pos;
        while (end < n && !IsLineBreakByte(aBlock[end]))
            ++end;
        const QByteArrayView line = aBlock.sliced(pos, end - pos);
        QStringDecoder utf8(QStringDecoder::Utf8, LineFlags);
        const QString decoded = utf8(line);
        aText += utf8.hasError() ? QString::fromLatin1(line) : decoded;
        while (end < n && IsLineBreakByte(aBlock[end]))
            aText += QLatin1Char(aBlock[end++]);
        pos = end;
    }
}

// Whole lines; almost always all valid, so they are decoded in one go
// straight into the text, and only a block with a fault line by line.
void AppendLines(QString& aText, QByteArrayView aBlock)
{
    if (aBlock.isEmpty())
        return;
    const qsizetype used = aText.size();
    // A UTF-8 byte never makes more than one UTF-16 unit.
    if (aText.capacity() - used < aBlock.size())
        aText.reserve(std::max(aText.capacity() * 2, used + aBlock.size()));
    aText.resize(used + aBlock.size());
    QStringDecoder utf8(QStringDecoder::Utf8, LineFlags);
    const QChar* end = utf8.appendToBuffer(aText.data() + used, aBlock);
    if (!utf8.hasError()) {
        aText.truncate(end - aText.constData());
        return;
    }
    aText.truncate(used);
    AppendLineByLine(aText, aBlock);
}

EFileException NotRegular(const QString& aFileName)
{
    return EFileException(gettext(QStringLiteral("Unable to read %1: it is not a regular file."))
                              .arg(QDir::toNativeSeparators(aFileName)));
}

EFileException TooLarge(const QString& aFileName)
{
    return EFileException(gettext(QStringLiteral("Unable to read %1: it is larger than %2 MiB."))
                              .arg(QDir::toNativeSeparators(aFileName), QString::number(MaxTextFileSize >> 20)));
}

EFileException Unreadable(const QString& aFileName, const QString& aReason)
{
    return EFileException(
        gettext(QStringLiteral("Unable to read %1: %2")).arg(QDir::toNativeSeparators(aFileName), aReason));
}

} // namespace

bool DecodeText(QIODevice& aDevice, QString& aText, qint64 aMaxBytes)
{
    aText.clear();
    constexpr qsizetype PieceSize = 64 * 1024;
    QByteArray pending = aDevice.read(qMin<qint64>(PieceSize, aMaxBytes + 1));
    qint64 total = pending.size();
    if (pending.startsWith("\xFF\xFE") || pending.startsWith("\xFE\xFF")) {
        pending += aDevice.readAll();
        if (pending.size() > aMaxBytes)
            return false;
        auto utf16 = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        aText = utf16(pending);
        return true;
    }
    if (pending.startsWith("\xEF\xBB\xBF"))
        pending.remove(0, 3);
    if (!aDevice.isSequential())
        aText.reserve(qsizetype(qMin(aDevice.size(), aMaxBytes)));
    qsizetype unbroken = 0; // the head of pending known to hold no line break
    for (;;) {
        const QByteArray piece = aDevice.read(PieceSize);
        total += piece.size();
        if (total > aMaxBytes)
            return false;
        if (piece.isEmpty())
            break;
        pending += piece;
        // Decode up to the last line break; the rest waits for its line's end.
        // What is left over holds no line break, so only new bytes are searched.
        qsizetype cut = pending.size();
        while (cut > unbroken && !IsLineBreakByte(pending[cut - 1]))
            --cut;
        if (cut > unbroken) {
            AppendLines(aText, QByteArrayView(pending).first(cut));
            pending.remove(0, cut);
        }
        unbroken = pending.size();
    }
    AppendLines(aText, pending);
    return true;
}

void DecodeText(QByteArrayView aBytes, QString& aText)
{
    aText.resize(0);
    if (aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF")) {
        auto utf16 = QStringDecoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        aText = utf16(aBytes);
        return;
    }
    if (aBytes.startsWith("\xEF\xBB\xBF"))
        aBytes = aBytes.sliced(3);
    aText.reserve(aBytes.size());
    AppendLines(aText, aBytes);
}

bool OpenRegularFile(QFile& aFile, const QString& aFileName)
{
    aFile.setFileName(aFileName);
#ifdef Q_OS_UNIX
    // Opened without waiting, so a FIFO cannot hang us, then checked on the
    // very file that was opened.
    const int fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return false;
        throw Unreadable(aFileName, qt_error_string(error));
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw NotRegular(aFileName);
    }
    if (info.st_size > MaxTextFileSize) {
        ::close(fd);
        throw TooLarge(aFileName);
    }
    if (!aFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Unreadable(aFileName, aFile.errorString());
    }
#else
    const QFileInfo info(aFileName);
    if (!info.exists())
        return false;
    if (!info.isFile())
        throw NotRegular(aFileName);
    if (info.size() > MaxTextFileSize)
        throw TooLarge(aFileName);
    if (!aFile.open(QIODevice::ReadOnly))
        throw Unreadable(aFileName, aFile.errorString());
#endif
    return true;
}

void RaiseFileTooLarge(const QString& aFileName)
{
    throw TooLarge(aFileName);
}

std::optional<QString> ReadTextFile(const QString& aFileName)
{
    QFile file;
    if (!OpenRegularFile(file, aFileName))
        return std::nullopt;
    QString text;
    if (!DecodeText(file, text))
        throw TooLarge(aFileName);
    if (file.error() != QFileDevice::NoError)
        throw Unreadable(aFileName, file.errorString());
    return text;
}
