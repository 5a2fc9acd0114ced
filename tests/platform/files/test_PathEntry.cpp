#include "platform/files/PathEntry.h"

#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

Q_DECLARE_METATYPE(TPathEntry::TKind)

namespace {

// Makes one kind of entry at aPath; aTarget is where a link points.
bool Make(const QString& aKind, const QString& aPath, const QString& aTarget)
{
    if (aKind == u"file") {
        QFile file(aPath);
        return file.open(QIODevice::WriteOnly) && file.write("12345") == 5;
    }
    if (aKind == u"empty folder")
        return QDir().mkdir(aPath);
    if (aKind == u"full folder")
        return QDir().mkdir(aPath) && QFile(aPath + QStringLiteral("/inside")).open(QIODevice::WriteOnly);
    if (aKind == u"link")
        return QFile::link(aTarget, aPath);
    if (aKind == u"fifo")
        return ::mkfifo(QFile::encodeName(aPath).constData(), 0600) == 0;
    return aKind == u"nothing";
}

} // namespace

class TestPathEntry : public QObject
{
    Q_OBJECT

private slots:
    // The name itself is looked at: a link is a link, also one that points
    // to a regular file; a pipe is never opened.
    void kinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<TPathEntry::TKind>("seen");
        QTest::addColumn<bool>("removable");
        QTest::newRow("regular file") << "file" << TPathEntry::RegularFile << true;
        QTest::newRow("empty folder") << "empty folder" << TPathEntry::Directory << true;
        QTest::newRow("folder with a file") << "full folder" << TPathEntry::Directory << false;
        QTest::newRow("link to a file") << "link" << TPathEntry::Other << true;
        QTest::newRow("pipe") << "fifo" << TPathEntry::Other << true;
        QTest::newRow("nothing") << "nothing" << TPathEntry::None << true;
    }
    void kinds()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        WriteFile(target, "target");
        const QString path = dir.filePath(QStringLiteral("entry"));
        QVERIFY(Make(kind, path, target));
        const TPathEntry entry = TPathEntry::At(path);
        QTEST(entry.Kind, "seen");
        if (kind == u"file") {
            QCOMPARE(entry.Size, 5);
            QVERIFY(qAbs(entry.ModifiedMs - QFileInfo(path).lastModified().toMSecsSinceEpoch()) <= 1);
        }
        QTEST(RemovePathEntry(path, entry.Kind), "removable");
        QFETCH(bool, removable);
        QCOMPARE(TPathEntry::At(path).Kind == TPathEntry::None, removable);
        // A link goes, what it points to stays.
        QCOMPARE(ReadFile(target), QByteArray("target"));
    }

    void folderWritable()
    {
        QTemporaryDir dir;
        QVERIFY(FolderWritable(dir.path()));
        QVERIFY(!FolderWritable(dir.filePath(QStringLiteral("missing"))));
    }

    // The sockets' folders: made private, a folder that is there is kept as
    // it is for the caller to judge, and what a link points to is never made.
    void privateFolders()
    {
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("made"));
        QVERIFY(MakeFolder(made, 0700));
        TPathEntry entry = TPathEntry::At(made);
        QCOMPARE(entry.Kind, TPathEntry::Directory);
        QVERIFY(entry.Ours);
        QCOMPARE(entry.Permissions, 0700);

        QVERIFY(SetPermissions(made, 0755));
        QVERIFY(MakeFolder(made, 0700));
        QCOMPARE(TPathEntry::At(made).Permissions, 0755);

        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), link));
        QVERIFY(MakeFolder(link, 0700));
        QCOMPARE(TPathEntry::At(link).Kind, TPathEntry::Other);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));

        QVERIFY(!MakeFolder(dir.filePath(QStringLiteral("no/parent")), 0700));
        QVERIFY(!SetPermissions(dir.filePath(QStringLiteral("missing")), 0700));
    }
};

QTEST_GUILESS_MAIN(TestPathEntry)
#include "test_PathEntry.moc"
