#pragma once

#include "platform/system/Exception.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

class QFile;
class QIODevice;

// A file that is there but cannot be read as a text file.
class EFileException : public Exception
{
public:
    using Exception::Exception;
};

// Far above any real settings or favourites file, far below what would
// exhaust memory (a link to /dev/zero, a runaway log).
constexpr qint64 MaxTextFileSize = 256 * 1024 * 1024;

// Decodes the text of an INI file from a device, read to its end: UTF-16 when
// it starts with a UTF-16 byte-order mark; otherwise line by line, a line that
// is valid UTF-8 as UTF-8 and any other line as Latin-1, so one stray byte
// garbles only its own line. A UTF-8 byte-order mark is dropped. Line breaks
// are kept as they are. False, with aText incomplete, when the device holds
// more than aMaxBytes.
bool DecodeText(QIODevice& aDevice, QString& aText, qint64 aMaxBytes = MaxTextFileSize);
// The same for bytes already in memory, decoded in place.
void DecodeText(QByteArrayView aBytes, QString& aText);

// Opens aFile for reading: false when there is no such file. Raises
// EFileException, naming the file, when what is there is no regular file,
// holds more than MaxTextFileSize bytes or cannot be read. A FIFO never
// makes us wait.
bool OpenRegularFile(QFile& aFile, const QString& aFileName);
// For a reader that streams a file opened above and finds it growing past the cap.
[[noreturn]] void RaiseFileTooLarge(const QString& aFileName);

// The text of a regular file of at most MaxTextFileSize bytes, decoded as
// above; nothing when there is no such file. Raises EFileException, naming
// the file, for anything else there: a directory, a FIFO, a device, a file
// too large, a file the system will not let us read.
std::optional<QString> ReadTextFile(const QString& aFileName);
