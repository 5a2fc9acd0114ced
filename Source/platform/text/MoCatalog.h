#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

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
    // The form of a plural entry (msgid aSingular with a msgid_plural) for
    // the count aN, chosen by the header's Plural-Forms; a null string when
    // the entry or that form is missing. Known rules are "n != 1" (and the
    // same in other spelling), "n > 1" and "0"; any other rule is taken as
    // "n != 1", so a catalog can never pick a form by running its own code.
    QString FindPlural(const QString& aSingular, quint64 aN) const;
    // Which form aN takes under the header's rule, below the header's nplurals.
    int PluralIndex(quint64 aN) const;
    qsizetype Count() const { return FMessages.size(); }
    // The header entry as the file holds it ("Content-Type: ..." lines).
    const QString& Header() const { return FHeader; }

    enum class TPluralRule
    {
        NotOne,
        MoreThanOne,
        One, // a single form for every count
    };
    TPluralRule PluralRule() const { return FPluralRule; }
    int PluralCount() const { return FPluralCount; }

private:
    QHash<QString, QString> FMessages;
    QHash<QString, QStringList> FPlurals;
    QString FHeader;
    TPluralRule FPluralRule = TPluralRule::NotOne;
    int FPluralCount = 2;
};
