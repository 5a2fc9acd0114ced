/*
 * Builds a gettext catalog in memory and stores catalog bytes under the path for a language. Build
 * returns plain bytes and Write does not look at what it is given, so a test can alter the bytes
 * between the two calls.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QtEndian>

#include <algorithm>

// Writes MO files the way msgfmt lays them out (header, original table,
// translation table, strings), so tests can make good and damaged catalogs.
struct TMoWriter
{
    using TMessages = QList<QPair<QByteArray, QByteArray>>;

    static QByteArray Header(const QByteArray& aCharset = "UTF-8")
    {
        return "Content-Type: text/plain; charset=" + aCharset + "\nPlural-Forms: nplurals=2; plural=(n != 1);\n";
    }

    // aMessages without the header entry; it is added with aHeader unless that is null.
    static QByteArray Build(TMessages aMessages, bool aBigEndian = false, quint32 aRevision = 0,
                            const QByteArray& aHeader = Header())
    {
        // Null and empty differ here: an empty but non-null header still adds its entry.
        if (!aHeader.isNull())
            aMessages.prepend({QByteArray(), aHeader});
        // Readers may search the originals by halving, so they must be in byte order. The header's
        // empty key sorts to the front, and equal keys keep the order given.
        std::stable_sort(aMessages.begin(), aMessages.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const quint32 n = quint32(aMessages.size());
        // Each table entry takes 8 bytes, a length and an offset. Two messages give 28, 44 and 60.
        const quint32 originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
        QByteArray out(strings, '\0');
        // data() is asked for on each call because appending strings can move the buffer.
        auto put = [&](quint32 at, quint32 value) {
            uchar* p = reinterpret_cast<uchar*>(out.data()) + at;
            if (aBigEndian)
                qToBigEndian(value, p);
            else
                qToLittleEndian(value, p);
        };
        put(0, 0x950412DEu);
        put(4, aRevision);
        put(8, n);
        put(12, originals);
        put(16, translations);
        put(20, 0);
        put(24, strings);
        auto append = [&](quint32 table, quint32 i, const QByteArray& s) {
            // The length leaves out the closing zero byte, and the offset is the end of the buffer
            // before the string is added.
            put(table + 8 * i, quint32(s.size()));
            put(table + 8 * i + 4, quint32(out.size()));
            out += s;
            out += '\0';
        };
        for (quint32 i = 0; i < n; ++i)
            append(originals, i, aMessages[i].first);
        for (quint32 i = 0; i < n; ++i)
            append(translations, i, aMessages[i].second);
        return out;
    }

    // Writes <aDirectory>/<aCode>/LC_MESSAGES/default.mo.
    static bool Write(const QString& aDirectory, const QString& aCode, const QByteArray& aData)
    {
        const QString dir = aDirectory + u'/' + aCode + QStringLiteral("/LC_MESSAGES");
        if (!QDir().mkpath(dir))
            return false;
        QFile file(dir + QStringLiteral("/default.mo"));
        return file.open(QIODevice::WriteOnly) && file.write(aData) == aData.size();
    }
};
