#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>

// A compiled GNU gettext catalog (MO file) held in memory. The reader trusts
// nothing in the file: every count, offset and length is checked against the
// file size before it is used, so a damaged or hostile file is refused whole.
class TMoCatalog
{
public:
    enum class TStatus
    {
        Ok,
        Unreadable, // missing, not a regular file, larger than MaxFileSize or a read error
        Malformed,  // not a catalog of a revision we know, or a table or string outside the file
        NotUtf8,    // the header does not declare the character set UTF-8
    };

    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    static constexpr quint32 MaxMessages = 1u << 20;
    static constexpr qsizetype HeaderSize = 28;

    // On anything but Ok the catalog is left empty: a refused file gives no texts.
    TStatus LoadFromFile(const QString& aFileName);
    TStatus LoadFromBytes(QByteArrayView aData);

    // The translation of aText, or a null string when there is none. The
    // empty text never has one (its entry is the catalog's header).
    QString Find(const QString& aText) const;
    qsizetype Count() const { return FMessages.size(); }
    // The header entry as the file holds it ("Content-Type: ..." lines).
    const QString& Header() const { return FHeader; }

private:
    QHash<QString, QString> FMessages;
    QString FHeader;
};
