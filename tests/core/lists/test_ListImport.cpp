/*
 * Checks how a TImportPlan settles the name or the skip reason of each row, first against a list
 * in memory and then through whole sessions that save to a favourites file. Rows turns literal
 * text into the plan's input, and Decisions reduces the plan to one string per entry. The session
 * tests write their files through Start before the session loads them, then compare the plan, the
 * list in memory and the bytes on disk after ImportFavourites. They share one directory, so each
 * begins by overwriting what the one before left there.
 */
#include "core/lists/ListImport.h"
#include "core/session/WakeSession.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QList<TListRow> Rows(const QByteArray& aText)
{
    // Left empty, so the format is recognised from the text; the tests below mix CSV with "MAC
    // name" lines.
    std::optional<TListFormat> format;
    return ReadList(aText, format);
}

// Each entry in one line: the name it gets, or why it is skipped.
QStringList Decisions(const TImportPlan& aPlan)
{
    // One string per entry, in the plan's order, so an index into this list is also the index that
    // SetTicked takes.
    QStringList decisions;
    for (const TImportEntry& entry : aPlan.Entries())
        decisions.append(entry.Skip.isEmpty() ? entry.Name : TImportPlan::SkippedLine(entry));
    return decisions;
}

} // namespace

// What an import adds and skips, and the import as one change of the file.
class TestListImport : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;

    QString File() const { return FDir.filePath(u"Favourites.ini"_s); }
    // Both files must be in place before Startup, which loads them; a later write would not be
    // what the session begins with.
    void Start(TWakeSession& aSession, const QByteArray& aFavourites)
    {
        WriteFile(FDir.filePath(u"settings.ini"_s), "[settings]\nhost=127.0.0.1\n");
        WriteFile(File(), aFavourites);
        aSession.Startup(TStartPara(QStringList{u"rouzel"_s}));
    }

    // Compared byte for byte after an import, so the order of the keys and the Comment line have
    // to survive a save.
    static constexpr const char* Existing = "[Office]\n"
                                            "MAC=00:11:22:33:44:01\n"
                                            "SendOnStart=1\n"
                                            "SendOnSchedule=0\n"
                                            "Schedule=07:30:00\n"
                                            "Password=01:02:03:04\n"
                                            "Comment=kept as it is\n";

private slots:
    // A MAC already there (in any notation) skips the row and names the
    // favourite; so does one an earlier row took. A name the file would
    // take for one already there (ASCII case folded) gets a number.
    void mergesIntoTheList()
    {
        TRouzelFavouriteList list;
        auto office = std::make_unique<TRouzelFavouriteItem>(u"Office"_s);
        office->SetMAC(u"00:11:22:33:44:01"_s);
        list.Add(std::move(office));
        TImportPlan plan(Rows("Name,MAC\n"
                              "Desk,00-11-22-33-44-01\n"
                              "office,00:11:22:33:44:02\n"
                              "OFFICE,00:11:22:33:44:03\n"
                              "again,00:11:22:33:44:02\n"
                              "lost,\n"));
        plan.Decide(&list);
        QCOMPARE(
            Decisions(plan),
            (QStringList{u"line 2: Desk (00-11-22-33-44-01) skipped: the favourite \"Office\" has this MAC address"_s,
                         u"office (2)"_s, u"OFFICE (3)"_s,
                         u"line 5: again (00:11:22:33:44:02) skipped: line 3 has this MAC address"_s,
                         u"line 6: lost skipped: no MAC address"_s}));
        QCOMPARE(plan.SkippedCount(), 3);
        QCOMPARE(plan.Favourites().size(), size_t(2));

        // A row left out claims neither its name nor its MAC.
        plan.SetTicked(1, false);
        plan.Decide(&list);
        QCOMPARE(
            Decisions(plan),
            (QStringList{u"line 2: Desk (00-11-22-33-44-01) skipped: the favourite \"Office\" has this MAC address"_s,
                         u"office (2)"_s, u"OFFICE (2)"_s, u"again"_s, u"line 6: lost skipped: no MAC address"_s}));
        const std::vector<TRouzelFavouriteItem> added = plan.Favourites();
        QCOMPARE(added.size(), size_t(2));
        QCOMPARE(added[0].Name(), u"OFFICE (2)"_s);
        QCOMPARE(added[1].Name(), u"again"_s);
        QCOMPARE(added[1].MAC(), u"00:11:22:33:44:02"_s);
    }

    // One change of the file: every row added in one save, nothing there
    // changed, the model told of each.
    void importsInOneChange()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, Existing);
        TFavouritesModel* model = session.FavouritesModel();
        QCOMPARE(model->rowCount(), 1);
        TImportPlan plan(Rows("00:11:22:33:44:01 office\n"
                              "00:11:22:33:44:02 office\n"
                              "00:11:22:33:44:03 nas.lan\n"));
        // Decide is not called beforehand: the import settles the entries itself and leaves the
        // outcome in the plan, where the next check reads it.
        session.ImportFavourites(plan);
        // Drops the first entry, which is skipped because Office already has the MAC ending in 01;
        // one favourite plus the two new ones makes 3.
        QCOMPARE(Decisions(plan).mid(1), (QStringList{u"office (2)"_s, u"nas.lan"_s}));
        QCOMPARE(session.Favourites()->Count(), 3);
        QCOMPARE(model->rowCount(), 3);
        const QByteArray file = ReadFile(File());
        QVERIFY2(file.contains(Existing), file.constData());
        QVERIFY2(file.contains("[office (2)]\nMAC=00:11:22:33:44:02\n"), file.constData());
        QVERIFY2(file.contains("Address=nas.lan\n"), file.constData());
    }

    // What another window saved meanwhile decides, and stays.
    void decidesAgainstTheFileAsItStands()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, Existing);
        TImportPlan plan(Rows("00:11:22:33:44:05 nas\n00:11:22:33:44:06 printer\n"));
        // A first decision against the list in memory, as a preview would show it; both names are
        // still free.
        plan.Decide(session.Favourites());
        QCOMPARE(Decisions(plan), (QStringList{u"nas"_s, u"printer"_s}));

        // A second session on the same directory. What it saves is not in the first session's
        // list, so the plan above is now out of date.
        TWakeSession other(view, FDir.path());
        other.Startup(TStartPara(QStringList{u"rouzel"_s}));
        // The two additions clash in different ways: NAS takes the MAC of the first row, while
        // printer takes only the name of the second.
        TRouzelFavouriteItem nas(u"NAS"_s);
        nas.SetMAC(u"00:11:22:33:44:05"_s);
        other.AddFavourite(nas);
        TRouzelFavouriteItem printer(u"printer"_s);
        printer.SetMAC(u"00:11:22:33:44:07"_s);
        other.AddFavourite(printer);

        session.ImportFavourites(plan);
        QCOMPARE(Decisions(plan),
                 (QStringList{u"line 1: nas (00:11:22:33:44:05) skipped: the favourite \"NAS\" has this "
                              u"MAC address"_s,
                              u"printer (2)"_s}));
        // Office, NAS, printer and printer (2): the first session has also picked up what the
        // other one saved.
        QCOMPARE(session.Favourites()->Count(), 4);
        const QByteArray file = ReadFile(File());
        QVERIFY2(file.contains("[NAS]\n") && file.contains("[printer]\nMAC=00:11:22:33:44:07\n") &&
                     file.contains("[printer (2)]\nMAC=00:11:22:33:44:06\n"),
                 file.constData());
    }

    // A save the system refuses adds nothing, in the file or in memory.
    void refusedSaveAddsNothing()
    {
        TNullView view;
        TWakeSession session(view, FDir.path());
        Start(session, Existing);
        // The index as two hexadecimal digits, 00 to c7, gives 200 different MACs, so no row is
        // skipped as a duplicate. Their MAC lines alone come to over 4000 bytes, far past the
        // limit of 512 set below.
        QByteArray rows;
        for (int i = 0; i < 200; ++i)
            rows += "00:11:22:33:45:" + QByteArray::number(i, 16).rightJustified(2, '0') + " m" +
                    QByteArray::number(i) + '\n';
        TImportPlan plan(Rows(rows));
        // The outcome is kept in a flag and checked after the inner block, once the limit object
        // is gone, so the checks do not run under it.
        bool refused = false;
        {
            const TWriteLimit limit{512};
            try {
                session.ImportFavourites(plan);
            } catch (const Exception&) {
                refused = true;
            }
        }
        QVERIFY(refused);
        QCOMPARE(session.Favourites()->Count(), 1);
        // The file must equal the old text exactly; a partly written save would show here.
        QCOMPARE(ReadFile(File()), QByteArray(Existing));
    }
};

QTEST_GUILESS_MAIN(TestListImport)
#include "test_ListImport.moc"
