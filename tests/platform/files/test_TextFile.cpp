#include "platform/files/TextFile.h"

#include "ExpectException.h"
#include "TestFiles.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The reader takes 64 KiB at a time and decodes what it holds up to its last
// line break; these are the places a cut without regard to lines would fall.
constexpr qsizetype Piece = 64 * 1024;

// A valid UTF-8 file of about aAt + 56 bytes: a section, then one "k<n>=Büro"
// after another, padded with a comment so that the "ü" of one value has its
// first byte at aAt - 1 and its second at aAt.
QByteArray Straddling(qsizetype aAt, const QByteArray& aLineEnd, const QByteArray& aStart)
{
    QByteArray bytes = aStart + "[B\xC3\xBCro]" + aLineEnd;
    int n = 0;
    const auto line = [&aLineEnd](int aN) -> QByteArray {
        return "k" + QByteArray::number(aN) + "=B\xC3\xBCro" + aLineEnd;
    };
    while (bytes.size() + line(n).size() < aAt - 200)
        bytes += line(n++);
    const QByteArray head = "k" + QByteArray::number(n) + "=B";
    bytes += ';' + QByteArray(aAt - 1 - head.size() - bytes.size() - 1 - aLineEnd.size(), 'x') + aLineEnd;
    bytes += line(n++);
    while (bytes.size() < aAt + 56)
        bytes += line(n++);
    return bytes;
}

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    // A file larger than one piece is read piece by piece; each piece is
    // decoded only up to a line break, so a character whose bytes fall into
    // two pieces stays one character. Every line is checked, each value in it.
    void charactersAcrossPieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("at");
        const std::pair<const char*, QByteArray> ends[] = {{"LF", "\n"}, {"CR LF", "\r\n"}, {"CR", "\r"}};
        for (qsizetype at : {Piece, 2 * Piece, 3 * Piece})
            for (const auto& [name, end] : ends)
                QTest::addRow("at %lld, %s", qlonglong(at), name) << Straddling(at, end, QByteArray()) << at;
        QTest::addRow("at %lld, after a byte-order mark", qlonglong(2 * Piece))
            << Straddling(2 * Piece, "\n", "\xEF\xBB\xBF") << 2 * Piece;
        // One Latin-1 line early on: the rest is still read as UTF-8.
        QByteArray latin = Straddling(2 * Piece, "\n", QByteArray());
        latin.insert(latin.indexOf('\n') + 1, "; caf\xE9\n");
        latin.remove(latin.indexOf(";x") + 1, 7);
        QTest::addRow("at %lld, after a Latin-1 line", qlonglong(2 * Piece)) << latin << 2 * Piece;
    }
    void charactersAcrossPieces()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, at);
        QCOMPARE(bytes.mid(at - 1, 2), QByteArray("\xC3\xBC"));
        const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        // The lines between any two line-break characters, in order: the
        // empty ones show that every break is kept as it was.
        const auto linesOf = [](const auto& aText, auto aLf, auto aCr) {
            QList<std::decay_t<decltype(aText)>> lines;
            for (const auto& lf : aText.split(aLf))
                lines += lf.split(aCr);
            return lines;
        };
        QStringList expected;
        for (const QByteArray& line : linesOf(body, '\n', '\r')) {
            // UTF-8 where it is valid UTF-8, Latin-1 where not; a line that
            // ends inside a character is not valid.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(line);
            expected << (utf8.hasError() ? QString::fromLatin1(line) : decoded);
        }
        const qsizetype values = body.count("=B\xC3\xBCro");
        QVERIFY(values > at / 16);
        const auto check = [&](const QString& aText) {
            const QStringList lines = linesOf(aText, u'\n', u'\r');
            QCOMPARE(lines.size(), expected.size());
            qsizetype seen = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QVERIFY2(lines[i] == expected[i], qPrintable(u"line %1: \"%2\", not \"%3\""_s.arg(i + 1).arg(
                                                      lines[i].left(80), expected[i].left(80))));
                if (lines[i].startsWith(u'k')) {
                    QVERIFY2(lines[i].endsWith(u"=Büro"_s), qPrintable(lines[i]));
                    ++seen;
                }
            }
            QCOMPARE(seen, values);
        };

        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString text;
        QVERIFY(DecodeText(buffer, text));
        check(text);
        if (QTest::currentTestFailed())
            return;

        // Bytes already in memory decode to the same text.
        QString fromBytes = u"left over"_s;
        DecodeText(QByteArrayView(bytes), fromBytes);
        check(fromBytes);
        if (QTest::currentTestFailed())
            return;

        const QString file = FDir.filePath(u"straddling.ini"_s);
        WriteFile(file, bytes);
        const std::optional<QString> read = ReadTextFile(file);
        QVERIFY(read.has_value());
        check(*read);
    }

    // A UTF-16 text is known by its byte-order mark, from a device and from memory.
    void utf16_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = u"[Büro]\r\nMAC=00:11:22:33:44:55\n"_s;
        QByteArray little("\xFF\xFE"), big("\xFE\xFF");
        for (QChar c : text) {
            little += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
            big += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xFF);
        }
        QTest::newRow("little-endian") << little;
        QTest::newRow("big-endian") << big;
    }
    void utf16()
    {
        QFETCH(QByteArray, bytes);
        const QString expected = u"[Büro]\r\nMAC=00:11:22:33:44:55\n"_s;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString text;
        QVERIFY(DecodeText(buffer, text));
        QCOMPARE(text, expected);
        QString fromBytes;
        DecodeText(QByteArrayView(bytes), fromBytes);
        QCOMPARE(fromBytes, expected);
    }

    // The cap holds across pieces: as many bytes as allowed are read, one more
    // is refused.
    void sizeCap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("read");
        const QByteArray lines = QByteArray("k=v\n").repeated(3 * Piece / 4 + 1);
        QTest::newRow("in the first piece, at the cap") << QByteArray("k=v\n") << qint64(4) << true;
        QTest::newRow("in the first piece, above the cap") << QByteArray("k=v\n") << qint64(3) << false;
        QTest::newRow("three pieces, at the cap") << lines << qint64(lines.size()) << true;
        QTest::newRow("three pieces, above the cap") << lines << qint64(lines.size() - 1) << false;
        QTest::newRow("three pieces, cap at a piece") << lines << qint64(2 * Piece) << false;
        const QByteArray utf16 = "\xFF\xFE" + QByteArray("k\0=\0v\0\n\0", 8).repeated(Piece / 4);
        QTest::newRow("UTF-16, at the cap") << utf16 << qint64(utf16.size()) << true;
        QTest::newRow("UTF-16, above the cap") << utf16 << qint64(utf16.size() - 1) << false;
    }
    void sizeCap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, read);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QString text;
        QCOMPARE(DecodeText(buffer, text, cap), read);
        if (read)
            QCOMPARE(text, bytes.startsWith("\xFF\xFE") ? u"k=v\n"_s.repeated(Piece / 4) : QString::fromUtf8(bytes));
    }
};

QTEST_APPLESS_MAIN(TestTextFile)
#include "test_TextFile.moc"
