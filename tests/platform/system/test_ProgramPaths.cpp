/*
 * Lays out small install trees in a temporary folder and asks where the program would find its
 * catalogs and its window module. Each row lists the entries to create and the two folders
 * expected; lookup builds the tree, passes usr/bin as the program's folder and compares full
 * paths. What lies beside the program is preferred, the system folders come next, and with neither
 * present the answer is again beside the program.
 */
#include "platform/system/ProgramPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Catalogs and the window module are found from the program's folder in both
// install layouts; which one a folder is follows from what lies around it.
class TestProgramPaths : public QObject
{
    Q_OBJECT

    // Creates the entries under aRoot; a name ending in "/" is a folder.
    static void Lay(const QString& aRoot, const QStringList& aEntries)
    {
        for (const QString& entry : aEntries) {
            const QString path = aRoot + u'/' + entry;
            if (entry.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path));
            } else {
                // Opening a file does not create its folders, so they have to be made first.
                QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
                // The file stays empty: the look-up goes by name and by whether it is a file or a
                // folder.
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
    }

private slots:
    void lookup_data()
    {
        QTest::addColumn<QStringList>("entries");
        // Relative to the temporary root. The catalog folder is expected without a slash at its
        // end, the module folder with one.
        QTest::addColumn<QString>("catalogs");
        QTest::addColumn<QString>("module");
        const QString besideModule = QStringLiteral("usr/bin/librouzel_gui.so");
        const QString systemModule = QStringLiteral("usr/lib/rouzel/librouzel_gui.so");

        QTest::newRow("portable folder") << QStringList{besideModule, QStringLiteral("usr/bin/locale/de/")}
                                         << "usr/bin/locale"
                                         << "usr/bin/";
        // usr/bin is listed by itself because no other entry of this row would create it.
        QTest::newRow("system layout") << QStringList{systemModule, QStringLiteral("usr/share/rouzel/locale/de/"),
                                                      QStringLiteral("usr/bin/")}
                                       << "usr/share/rouzel/locale"
                                       << "usr/lib/rouzel/";
        QTest::newRow("beside wins over the system folders")
            << QStringList{besideModule, systemModule, QStringLiteral("usr/bin/locale/"),
                           QStringLiteral("usr/share/rouzel/locale/")}
            << "usr/bin/locale"
            << "usr/bin/";
        // /usr/bin/locale is the locale program, not a folder of catalogs.
        QTest::newRow("a file named locale beside the program")
            << QStringList{systemModule, QStringLiteral("usr/bin/locale"), QStringLiteral("usr/share/rouzel/locale/")}
            << "usr/share/rouzel/locale"
            << "usr/lib/rouzel/";
        // Catalogs and module are decided separately. No locale folder exists in either place, so
        // the catalogs fall back to usr/bin/locale, while the module, which must be a file, is
        // found in usr/lib/rouzel.
        QTest::newRow("a folder named like the module")
            << QStringList{QStringLiteral("usr/bin/librouzel_gui.so/"), systemModule} << "usr/bin/locale"
            << "usr/lib/rouzel/";
        QTest::newRow("neither: beside the program") << QStringList{QStringLiteral("usr/bin/")} << "usr/bin/locale"
                                                     << "usr/bin/";
    }
    void lookup()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, catalogs);
        QFETCH(QString, module);
        // Made anew for every row, so no entries are left from the one before.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Lay(root.path(), entries);
        const QString program = root.path() + QStringLiteral("/usr/bin");
        QCOMPARE(ProgramCatalogDirectory(program), root.path() + u'/' + catalogs);
        // A slash at the end of the program's folder must not change the answer or double up in
        // it.
        QCOMPARE(ProgramCatalogDirectory(program + u'/'), root.path() + u'/' + catalogs);
        QCOMPARE(ProgramModuleDirectory(program), root.path() + u'/' + module);
    }
};

QTEST_GUILESS_MAIN(TestProgramPaths)
#include "test_ProgramPaths.moc"
