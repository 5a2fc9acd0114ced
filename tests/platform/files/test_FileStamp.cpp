#include "platform/files/FileStamp.h"

#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

class TestFileStamp : public QObject
{
    Q_OBJECT

private slots:
    void missingFile()
    {
        QTemporaryDir dir;
        const TFileStamp stamp = TFileStamp::Of(dir.filePath(QStringLiteral("missing.ini")));
        QVERIFY(!stamp.Exists);
        QVERIFY(stamp == TFileStamp());
    }

    // What the watch of a file relies on: reading changes nothing, a save
    // (a new file renamed into place) changes the stamp even with the same
    // bytes, and so does an edit in place.
    void changes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Favourites.ini"));
        WriteFile(path, "[a]\n");
        const TFileStamp first = TFileStamp::Of(path);
        QVERIFY(first.Exists);
        QCOMPARE(first.Size, 4);
        QVERIFY(first.Inode != 0);
        QVERIFY(TFileStamp::Of(path) == first);
        QCOMPARE(ReadFile(path), QByteArray("[a]\n"));
        QVERIFY(TFileStamp::Of(path) == first);

        const QString staged = dir.filePath(QStringLiteral("Favourites.ini.new"));
        WriteFile(staged, "[a]\n");
        QVERIFY(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0);
        const TFileStamp renamed = TFileStamp::Of(path);
        QVERIFY(!(renamed == first));
        QCOMPARE(renamed.Size, first.Size);

        WriteFile(path, "[a]\n[b]\n");
        const TFileStamp edited = TFileStamp::Of(path);
        QVERIFY(!(edited == renamed));
        QCOMPARE(edited.Size, 8);
    }
};

QTEST_GUILESS_MAIN(TestFileStamp)
#include "test_FileStamp.moc"
