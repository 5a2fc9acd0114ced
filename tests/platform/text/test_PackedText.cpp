/*
 * Checks that texts handed out by TTextPacker act like ordinary QStrings: they keep their
 * characters and closing zero, and changing or dropping one leaves the rest alone. Each test packs
 * several texts, then compares them, in some cases after editing a few or destroying the packer.
 */
#include "platform/text/PackedText.h"

#include <QtTest>
#include <memory>
#include <vector>

class TestPackedText : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills the table here and then runs textsReadAsGiven() once for each row; the column
    // name must match its QFETCH.
    void textsReadAsGiven_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("Machine 000001");
        QTest::newRow("one character") << QStringLiteral("x");
        QTest::newRow("surrogate pair") << QStringLiteral("Büro \U0001F5A5");
        // This row and the next sit on both sides of the packing limit, LongestPacked and one
        // more.
        QTest::newRow("longest packed") << QString(TTextPacker::LongestPacked, u'a');
        QTest::newRow("longer, on its own") << QString(TTextPacker::LongestPacked + 1, u'b');
        QTest::newRow("empty") << QString(u""_qs);
    }
    void textsReadAsGiven()
    {
        QFETCH(QString, text);
        TTextPacker packer;
        // Neighbours packed before and after would show a write past the ends of the tested text.
        const QString before = packer.Pack(u"before");
        const QString packed = packer.Pack(text);
        const QString after = packer.Pack(u"after");
        QCOMPARE(packed, text);
        QCOMPARE(packed.size(), text.size());
        // Ended by a zero, as anything handing utf16() on expects.
        QCOMPARE(packed.utf16()[packed.size()], ushort(0));
        QCOMPARE(before, u"before"_qs);
        QCOMPARE(after, u"after"_qs);
    }

    void manyTextsOverManyBlocks()
    {
        std::vector<QString> texts;
        {
            TTextPacker packer;
            for (int i = 0; i < 20000; ++i)
                texts.push_back(packer.Pack(QStringLiteral("Favourite %1").arg(i)));
        }
        // The packer is gone; every text keeps its block.
        for (int i = 0; i < 20000; ++i) {
            QCOMPARE(texts[size_t(i)], QStringLiteral("Favourite %1").arg(i));
            QCOMPARE(texts[size_t(i)].utf16()[texts[size_t(i)].size()], ushort(0));
        }
    }

    void changingOneLeavesTheOthers()
    {
        TTextPacker packer;
        QString first = packer.Pack(u"first");
        const QString second = packer.Pack(u"second");
        // Shares its characters with second until replace() detaches it, so second must still read
        // whole after copy is cut to "Sec".
        QString copy = second;
        first.append(u" and more");
        first[0] = u'F';
        copy.replace(0, 1, u"S"_qs);
        copy.resize(3);
        QCOMPARE(first, u"First and more"_qs);
        QCOMPARE(second, u"second"_qs);
        QCOMPARE(copy, u"Sec"_qs);
    }

    void lastHolderMayGrowInPlace()
    {
        // With the packer and its neighbours gone, one text holds the whole
        // block; growing it must still give just its own characters.
        auto packer = std::make_unique<TTextPacker>();
        QString kept = packer->Pack(u"kept");
        {
            const QString gone = packer->Pack(u"gone");
            Q_UNUSED(gone);
        }
        // gone has left its scope by now, so dropping the packer leaves kept as the only holder.
        packer.reset();
        kept.append(u"!");
        kept.prepend(u"<");
        QCOMPARE(kept, u"<kept!"_qs);
        QCOMPARE(kept.utf16()[kept.size()], ushort(0));
    }
};

QTEST_GUILESS_MAIN(TestPackedText)
#include "test_PackedText.moc"
