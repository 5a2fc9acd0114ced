#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

// The makers of MAC prefixes, from Debian's ieee-data files (oui.txt or oui.csv).
class TOuiTable
{
public:
    // Reads the first of the files that exists, line by line; none gives an
    // empty table. Raises EFileException for a file that is there but is no
    // regular file, is larger than the cap of text files or cannot be read.
    // Takes a while for the real list: not on the window's thread.
    void Load(const QStringList& aFiles = DefaultFiles());
    void LoadText(const QByteArray& aText);
    // The maker for a MAC text (any separator or case), or an empty text.
    QString Maker(const QString& aMac) const;
    qsizetype Count() const { return FMakers.size(); }
    static QStringList DefaultFiles();

private:
    void ReadLine(QByteArrayView aLine);

    QHash<quint32, QString> FMakers;
};
