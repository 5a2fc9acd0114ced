/*
 * Runs changes by several sessions over one folder and checks that neither Favourites.ini nor
 * settings.ini loses anyone's work. Before a test, init writes the same two files into a fresh
 * temporary directory; the test then changes them through sessions, helper processes or by hand.
 * The outcome is judged by comparing the file read anew with the session's list in memory and the
 * rows of its model, all turned into sorted name=MAC strings. Covered are adds at the same moment,
 * changes based on outdated data, refused writes, outside changes taken in by the file watch, and
 * a lock left by a dead process.
 */
#include "core/favourites/FileWatch.h"
#include "core/session/WakeSession.h"
#include "platform/text/Catalog.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "TestFiles.h"
#include "TwoWindows.h"
#include "WriteLimit.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The 400 filler bytes bring the file to 459 bytes, above the write limit of 400 used in
// refusedSaveChangesNothing. The [notes] section also stands for content that a save of the
// settings has to carry over unchanged.
const QByteArray Settings = "[settings]\nlanguage=en\nhost=127.0.0.1\nport=9\n"
                            "[notes]\nkept=" +
                            QByteArray(400, 'x') + "\n";
// Large enough that a save exceeds 400 bytes even after a deletion: the six sections take 497
// bytes in UTF-8, and 417 remain without [Office]. Shortening or removing entries could let the
// refused delete in refusedSaveChangesNothing succeed.
const QByteArray SixFavourites =
    "[Bonn office]\nMAC=00:00:00:00:00:01\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
    "[Köln laptop]\nMAC=00:00:00:00:00:02\nSendOnStart=0\nSendOnSchedule=1\nSchedule=07:30:00\n"
    "[Laptop]\nMAC=00:00:00:00:00:03\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
    "[Media centre]\nMAC=00:00:00:00:00:04\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
    "[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=0\nSendOnSchedule=1\nSchedule=07:30:00\n"
    "[Server]\nMAC=00:00:00:00:00:06\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n";

// What a session holds: each favourite as name=MAC, in list order.
QStringList Contents(const TRouzelFavouriteList& aList)
{
    QStringList out;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        out.append(aList[i].Name() + u'=' + aList[i].MAC());
    // Sorted as plain strings, like FileContents and Rows, so that comparisons depend on what is
    // held and not on where it stands.
    out.sort();
    return out;
}

// Loads into a new list each time, so the result is what a newly opened window would read,
// independent of any session's memory.
QStringList FileContents(const QString& aFile)
{
    TRouzelFavouriteList list;
    list.LoadFromFile(aFile);
    return Contents(list);
}

// Columns 0 and 1 are joined in the same name=MAC form as Contents, which lets the model be
// compared directly with a list or a file.
QStringList Rows(const QAbstractItemModel& aModel)
{
    QStringList out;
    for (int row = 0; row < aModel.rowCount(); ++row)
        out.append(aModel.index(row, 0).data().toString() + u'=' + aModel.index(row, 1).data().toString());
    out.sort();
    return out;
}

// Fills in just the name and the MAC; everything else keeps what the item's constructor gives it.
TRouzelFavouriteItem Values(const QString& aName, const QString& aMac)
{
    TRouzelFavouriteItem item(aName);
    item.SetMAC(aMac);
    return item;
}

} // namespace

// Changes of the favourites and settings as transactions on their files:
// two windows (two sessions, or two processes) over one folder.
class TestFavouriteChanges : public QObject, protected TTwoWindows
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Replacing FDir also removes
    // the previous temporary directory, so nothing carries over from one row to the next.
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        WriteFile(File("settings.ini"), Settings);
        WriteFile(File("Favourites.ini"), SixFavourites);
    }
    // Called after each row, a failed one too. The language rows switch the texts to German, while
    // other tests expect English messages word for word.
    void cleanup() { UseLanguage(QStringLiteral("en")); }

    // Two processes adding at the same moment, many times over: every
    // favourite of both ends up in the file.
    void twoProcessesAddAtOnce()
    {
        const int each = 40;
        for (int round = 0; round < 2; ++round) {
            // Called by hand because Qt Test runs init once for the whole function. Without it the
            // second round would add names that the first round already stored.
            init();
            QProcess first, second;
            for (QProcess* p : {&first, &second})
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            first.start(QStringLiteral(FAVOURITES_HELPER),
                        {QStringLiteral("add"), FDir->path(), QStringLiteral("first"), QString::number(each)});
            // Started before the first process is waited for, so that the two overlap and compete
            // for the file.
            second.start(QStringLiteral(FAVOURITES_HELPER),
                         {QStringLiteral("add"), FDir->path(), QStringLiteral("second"), QString::number(each)});
            for (QProcess* p : {&first, &second}) {
                QVERIFY(p->waitForFinished(60000));
                QCOMPARE(p->exitCode(), 0);
            }
            const QStringList names = FileContents(File("Favourites.ini"));
            // Six favourites from the start plus 40 from each process make 86. The count catches
            // duplicates and extras; the loop below catches a lost name.
            QCOMPARE(names.size(), 6 + 2 * each);
            // Numbers are padded to three digits, so i = 7 looks for "first 007=00:00:00:00:00:00"
            // and "second 007=00:00:00:00:00:00".
            for (int i = 0; i < each; ++i)
                for (const char* prefix : {"first", "second"})
                    QVERIFY2(names.contains(QStringLiteral("%1 %2=00:00:00:00:00:00")
                                                .arg(QLatin1String(prefix))
                                                .arg(i, 3, 10, QLatin1Char('0'))),
                             prefix);
            QVERIFY(!QFile::exists(File("Favourites.ini.lock")));
        }
    }

    // One window changes a favourite, the other then acts on what it still
    // shows. A change that no longer fits is refused with a message, the
    // other window's change stays, and the refused window shows the file.
    void changesAfterAnotherWindowsChange_data()
    {
        QTest::addColumn<QString>("first");  // what the first window does
        QTest::addColumn<QString>("second"); // then the second
        QTest::addColumn<QString>("error");  // the second's refusal, empty when it succeeds
        // These texts are compared literally, so they have to match the English messages to the
        // letter.
        const QString gone = QStringLiteral("The favourite \"Office\" was deleted or renamed in another window.");
        const QString taken = QStringLiteral("A favourite with this name already exists!");
        QTest::newRow("edit of a deleted one") << "delete Office"
                                               << "edit Office" << gone;
        QTest::newRow("delete of a deleted one") << "delete Office"
                                                 << "delete Office" << gone;
        QTest::newRow("rename of a deleted one") << "delete Office"
                                                 << "rename Office" << gone;
        // With no new name given, the command renames to "Desk", so the second window's "Office"
        // no longer exists in the file.
        QTest::newRow("edit of a renamed one") << "rename Office"
                                               << "edit Office" << gone;
        // The different case is deliberate: "desk" must be refused because "Desk" exists, so names
        // are compared without regard to case.
        QTest::newRow("add of a name just taken") << "add Desk"
                                                  << "add desk" << taken;
        QTest::newRow("rename to a name just taken") << "add Desk"
                                                     << "rename Office desk" << taken;
        QTest::newRow("two different adds") << "add Desk"
                                            << "add Garage"
                                            << "";
        QTest::newRow("edit of another one") << "delete Laptop"
                                             << "edit Office"
                                             << "";
        QTest::newRow("delete of another one") << "add Desk"
                                               << "delete Office"
                                               << "";
    }
    void changesAfterAnotherWindowsChange()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, error);
        // Both windows are opened before the first change, so the second one still holds the six
        // original favourites when its command runs.
        auto one = Window();
        auto two = Window();
        TFavouritesModel* model = two->FavouritesModel();
        // Commands are split at blanks, which limits the rows to names of one word. An add or edit
        // uses a MAC of its own, and a rename without a third word takes "Desk" as the new name.
        const auto run = [](TWakeSession& aSession, const QString& aCommand) {
            const QStringList words = aCommand.split(u' ');
            const QString& what = words[0];
            if (what == u"add")
                aSession.AddFavourite(Values(words[1], QStringLiteral("0A:0B:0C:0D:0E:0F")));
            else if (what == u"edit")
                aSession.EditFavourite(words[1], Values(words[1], QStringLiteral("0F:0E:0D:0C:0B:0A")));
            else if (what == u"delete")
                aSession.DeleteFavourite(words[1]);
            else
                aSession.RenameFavourite(words[1], words.value(2, QStringLiteral("Desk")));
        };
        run(*one, first);
        const QStringList afterFirst = FileContents(File("Favourites.ini"));
        QCOMPARE(Contents(*one->Favourites()), afterFirst);

        // A run without an exception gives no message and is turned into "(none)". That way
        // success and refusal go through the same comparison, and an unexpected error shows its
        // text in the failure output.
        QCOMPARE(RaisedMessage<Exception>([&] { run(*two, second); }).value_or(QStringLiteral("(none)")),
                 error.isEmpty() ? QStringLiteral("(none)") : error);
        // After a success the count moves from the state the first window left. For "add Desk"
        // then "add Garage" that is 7 and then 8; for "delete Laptop" then "edit Office" it stays
        // at 5.
        const QStringList now = FileContents(File("Favourites.ini"));
        if (!error.isEmpty())
            QCOMPARE(now, afterFirst); // the first window's change stays, nothing else happened
        else
            QCOMPARE(now.size(), afterFirst.size() + (second.startsWith(u"add")      ? 1
                                                      : second.startsWith(u"delete") ? -1
                                                                                     : 0));
        // The second window shows the file as it now is.
        QCOMPARE(Contents(*two->Favourites()), now);
        // The model is checked as well as the list, since a refusal has to refresh the rows too
        // and not just the memory behind them.
        QCOMPARE(Rows(*model), now);
    }

    // A write the system refuses, at the lock or at the file itself: memory,
    // model and file stay exactly as they were, and the error says why.
    void refusedSaveChangesNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("limit");
        for (const char* change : {"add", "edit", "rename", "delete", "language", "settings"}) {
            // The two limits aim at different moments of the same change: 16 is to stop it while
            // the lock is being written, 400 lets the small lock through and stops the larger
            // file. Six changes with two limits give twelve rows.
            QTest::addRow("%s, no lock", change) << QString::fromLatin1(change) << 16;
            QTest::addRow("%s, no save", change) << QString::fromLatin1(change) << 400;
        }
    }
    void refusedSaveChangesNothing()
    {
        QFETCH(QString, change);
        QFETCH(int, limit);
        auto session = Window();
        TFavouritesModel* model = session->FavouritesModel();
        const QStringList contents = Contents(*session->Favourites());
        const QStringList rows = Rows(*model);
        const QByteArray favourites = ReadFile(File("Favourites.ini"));
        const QByteArray settings = ReadFile(File("settings.ini"));
        // A copy, because the session's own configuration is what gets compared with it after the
        // failed change.
        const TConfig config(*session->Config());
        // The spies are attached before the change and cover layout, reset, insert, remove and
        // data signals. Their sum must stay 0, so even a change that is announced and then taken
        // back would fail.
        QSignalSpy signalsOfRows(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
        QString message;
        {
            // Lives just for this block. The comparisons and the repeated save further down need
            // the limit to be gone.
            const TWriteLimit writeLimit{rlim_t(limit)};
            message =
                RaisedMessage<Exception>([&] {
                    if (change == u"add")
                        session->AddFavourite(Values(QStringLiteral("Desk"), QStringLiteral("0A:0B:0C:0D:0E:0F")));
                    else if (change == u"edit")
                        session->EditFavourite(QStringLiteral("Office"),
                                               Values(QStringLiteral("Office"), QStringLiteral("0A:0B:0C:0D:0E:0F")));
                    else if (change == u"rename")
                        session->RenameFavourite(QStringLiteral("Office"), QStringLiteral("Desk"));
                    else if (change == u"delete")
                        session->DeleteFavourite(QStringLiteral("Office"));
                    else if (change == u"language")
                        session->ChooseLanguage(QStringLiteral("de"));
                    else {
                        // The new values go into a copy, so the session's configuration can change
                        // only through SaveSettings, which is the call being refused.
                        TConfig values(*session->Config());
                        values.SetHost(QStringLiteral("10.1.2.3"));
                        values.SetPort(7);
                        session->SaveSettings(values);
                    }
                }).value_or(QStringLiteral("(none)"));
        }
        const bool isSettings = change == u"language" || change == u"settings";
        // The message has to name the file that could not be written, so the expected path depends
        // on which of the two files the change belongs to.
        const QString file = File(isSettings ? "settings.ini" : "Favourites.ini");
        // The language shows in the language chosen; its save is refused all the same.
        QCOMPARE(message, ReplaceFirst(gettext(QStringLiteral("In %s kann nicht geschrieben werden")),
                                       QStringLiteral("%s"), QDir::toNativeSeparators(file)));
        // Compared byte for byte, which also catches a file that was rewritten with the same
        // favourites in another layout.
        QCOMPARE(ReadFile(File("Favourites.ini")), favourites);
        QCOMPARE(ReadFile(File("settings.ini")), settings);
        QCOMPARE(Contents(*session->Favourites()), contents);
        QCOMPARE(Rows(*model), rows);
        QCOMPARE(resets.count() + inserts.count() + removals.count() + changes.count() + signalsOfRows.count(), 0);
        // For the language row this still has to be "en", although the texts are already shown in
        // German.
        QCOMPARE(session->Config()->Language(), config.Language());
        QCOMPARE(session->Config()->Host(), config.Host());
        QCOMPARE(session->Config()->Port(), config.Port());
        // The listing is sorted by name and must hold just the two original files, so a lock or a
        // partly written temporary file left behind would show up.
        QCOMPARE(QDir(FDir->path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("Favourites.ini"), QStringLiteral("settings.ini")}));

        // Once the write goes through, the same change is taken.
        if (change == u"settings") {
            TConfig values(*session->Config());
            values.SetHost(QStringLiteral("10.1.2.3"));
            session->SaveSettings(values);
            // Read from disk through a new TConfig, so the value is proved to be in the file; the
            // next line checks the session's memory.
            QCOMPARE(TConfig(file).Host(), QStringLiteral("10.1.2.3"));
            QCOMPARE(session->Config()->Host(), QStringLiteral("10.1.2.3"));
            // The other keys and sections stand as they were.
            QVERIFY(ReadFile(file).contains("[notes]\nkept=xxx"));
            QCOMPARE(TConfig(file).Language(), QStringLiteral("en"));
        } else if (change == u"delete") {
            session->DeleteFavourite(QStringLiteral("Office"));
            QCOMPARE(FileContents(file), Contents(*session->Favourites()));
            QCOMPARE(Rows(*model), Contents(*session->Favourites()));
            // Five of the six favourites remain, which shows that the earlier refusal did not
            // leave the session unable to save.
            QCOMPARE(Contents(*session->Favourites()).size(), contents.size() - 1);
        }
    }

    // A window watching its files takes in what another one wrote, a hand
    // edit too, within moments and without being asked.
    void watchedFilesAreTakenIn()
    {
        TRecordingView view;
        TWakeSession watching(view, FDir->path());
        watching.Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
        TFavouritesModel* model = watching.FavouritesModel();
        watching.WatchFiles();
        // Taken after startup, so that only refills caused by later changes count.
        const int refills = view.Refills;
        auto other = Window();
        other->AddFavourite(Values(QStringLiteral("Desk"), QStringLiteral("0A:0B:0C:0D:0E:0F")));
        // The wait keeps the event loop running, which the watch needs to deliver its notice, and
        // ends as soon as the favourite appears. A negative index means it is not in the list.
        QTRY_VERIFY_WITH_TIMEOUT(watching.Favourites()->IndexOfExactName(QStringLiteral("Desk")) >= 0, 5000);
        QCOMPARE(Rows(*model), FileContents(File("Favourites.ini")));
        QCOMPARE(view.Refills, refills + 1);
        // Our own save is no change to take in.
        watching.AddFavourite(Values(QStringLiteral("Garage"), QStringLiteral("0A:0B:0C:0D:0E:01")));
        // Waits twice the settling time with the event loop running. Checking at once would pass
        // even if a refill were still on its way.
        QTest::qWait(2 * TFileWatch::SettleMs);
        QCOMPARE(view.Refills, refills + 1);
        // A hand edit in place, and a settings change.
        QFile hand(File("Favourites.ini"));
        // Appending changes the existing file without a lock or a session, as a text editor might.
        // The new section has nothing but a MAC, so the other keys are left to the loader.
        QVERIFY(hand.open(QIODevice::Append));
        hand.write("[Hand]\nMAC=00:00:00:00:00:99\n");
        hand.close();
        // Both files now change close together. Each has its own wait below, since the order in
        // which the two changes are taken in is not fixed.
        other->SaveSettings([&] {
            TConfig values(*other->Config());
            values.SetPort(1234);
            return values;
        }());
        QTRY_VERIFY_WITH_TIMEOUT(watching.Favourites()->IndexOfExactName(QStringLiteral("Hand")) >= 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(int(watching.Config()->Port()), 1234, 5000);
        QCOMPARE(Rows(*model), FileContents(File("Favourites.ini")));
    }

    // A lock its holder left behind when it died is taken over.
    void lockOfADeadProcess()
    {
        QProcess dead;
        dead.start(QStringLiteral("true"));
        QVERIFY(dead.waitForStarted());
        // Read while the process counts as running, because QProcess reports 0 once it has
        // finished. Waiting for its end then leaves a number whose process is gone.
        const qint64 pid = dead.processId();
        QVERIFY(dead.waitForFinished());
        // The lock holds the process number, a program name and the host name, one to a line. It
        // names this machine, so the number refers to a process here that can be found dead.
        WriteFile(File("Favourites.ini.lock"),
                  QByteArray::number(pid) + "\nrouzel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        auto session = Window();
        session->AddFavourite(Values(QStringLiteral("Desk"), QStringLiteral("0A:0B:0C:0D:0E:0F")));
        QVERIFY(FileContents(File("Favourites.ini")).contains(QStringLiteral("Desk=0A:0B:0C:0D:0E:0F")));
        // The lock taken over must also be released after the save, like one the session created
        // itself.
        QVERIFY(!QFile::exists(File("Favourites.ini.lock")));
    }
};

// Gives the tests a QCoreApplication without a GUI, whose event loop serves the waits above. The
// moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFavouriteChanges)
#include "test_FavouriteChanges.moc"
