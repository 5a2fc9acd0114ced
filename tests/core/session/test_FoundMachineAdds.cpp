#include "core/machines/FoundMachinesModel.h"
#include "core/session/WakeSession.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"

#include <QtTest>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

TFoundMachine Found(const char* aAddress, const char* aMac, const char* aName)
{
    return TFoundMachine{QString::fromLatin1(aAddress), QString::fromLatin1(aMac), QString::fromLatin1(aName),
                         QString(), AF_INET};
}

} // namespace

// "Find on network"'s add, as the session does it: names, skips and the
// file as each add leaves it.
class TestFoundMachineAdds : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString File() const { return FDir.filePath(QStringLiteral("Favourites.ini")); }
    void Start(TWakeSession& aSession, const QByteArray& aFavourites)
    {
        WriteFile(FDir.filePath(QStringLiteral("settings.ini")), "[settings]\nhost=127.0.0.1\n");
        WriteFile(File(), aFavourites);
        aSession.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
    }

private slots:
    void addsNamesAndSkips()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, "[lab]\nMAC=02:00:00:00:00:01\n[Office]\nMAC=02:00:00:00:00:0A\n");
        TFoundMachineAdds adds;
        session.AddFoundMachines(
            {Found("10.0.0.20", "02:00:00:00:00:14", "LAB.lan"), Found("10.0.0.3", "02:00:00:00:00:0a", "office.lan"),
             Found("10.0.0.21", "02:00:00:00:00:15", "lab.other"), Found("10.0.0.100", "02:00:00:00:00:64", "")},
            adds);
        // "lab" is taken with ASCII case folded, and then given in this list.
        QCOMPARE(adds.Added, (QStringList{u"LAB (2)"_s, u"lab (3)"_s, u"10.0.0.100"_s}));
        QCOMPARE(adds.Skipped, QStringList{u"10.0.0.3 (Office)"_s});
        QCOMPARE(session.Favourites()->Count(), 5);
        const QByteArray file = ReadFile(File());
        QVERIFY2(file.contains("[LAB (2)]\nMAC=02:00:00:00:00:14\n"), file.constData());
        QVERIFY2(file.contains("Address=10.0.0.21\n"), file.constData());
        QVERIFY2(file.contains("[10.0.0.100]\n"), file.constData());
    }

    // What another window saved before the add decides: its favourite is
    // skipped, its name taken, and its add kept in the file.
    void anotherWindowsSaveIsReadFirst()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, "[Office]\nMAC=02:00:00:00:00:0A\n");
        TWakeSession other(view, FDir.path());
        other.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
        TRouzelFavouriteItem nas(QStringLiteral("nas"));
        nas.SetMAC(QStringLiteral("02:00:00:00:00:0C"));
        other.AddFavourite(nas);
        TFoundMachineAdds adds;
        session.AddFoundMachines(
            {Found("10.0.0.12", "02:00:00:00:00:0c", "nas.lan"), Found("10.0.0.13", "02:00:00:00:00:0d", "NAS.lan")},
            adds);
        QCOMPARE(adds.Skipped, QStringList{u"10.0.0.12 (nas)"_s});
        QCOMPARE(adds.Added, QStringList{u"NAS (2)"_s});
        const QByteArray file = ReadFile(File());
        QVERIFY2(file.contains("[nas]\n") && file.contains("[NAS (2)]\n") && file.contains("[Office]\n"),
                 file.constData());
    }

    // A favourites file another window left faulty is reported before any
    // add, and not written over.
    void faultyFileStopsEveryAdd()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, "[Office]\nMAC=02:00:00:00:00:0A\n");
        const QByteArray faulty = "[Office]\nMAC=02:00:00:00:00:0A\n[Broken]\nMAC=zz\n";
        WriteFile(File(), faulty);
        TFoundMachineAdds adds;
        QVERIFY_THROWS_EXCEPTION(
            ERouzelFavouriteException,
            session.AddFoundMachines(
                {Found("10.0.0.1", "02:00:00:00:00:01", "one"), Found("10.0.0.2", "02:00:00:00:00:02", "two")}, adds));
        QVERIFY(adds.Added.isEmpty());
        QCOMPARE(ReadFile(File()), faulty);
    }

    // Before the start-up there are no favourites to add to.
    void nothingBeforeStartup()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        TFoundMachineAdds adds;
        session.AddFoundMachines({Found("10.0.0.1", "02:00:00:00:00:01", "one")}, adds);
        QVERIFY(adds.Added.isEmpty());
        QVERIFY(session.Favourites() == nullptr);
    }
};

QTEST_GUILESS_MAIN(TestFoundMachineAdds)
#include "test_FoundMachineAdds.moc"
