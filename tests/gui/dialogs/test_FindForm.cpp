/*
 * Drives the dialog that finds machines on the network, partly through the real main window and
 * partly on its own, by handing made-up machines to MachineFound instead of relying on a scan.
 * Tests that go through the window register a lambda with WhenModal, then trigger the Find1
 * action; the dialog's modal loop runs the lambda, which must close the dialog so that trigger()
 * returns. The lambdas mostly collect values, and the comparisons follow afterwards, together with
 * checks of the favourites file and of the list in the main window. The remaining tests build the
 * form over a TWakeSession and read its texts and accessible names directly.
 */
#include "GuiTest.h"
#include "RecordingView.h"
#include "gui/dialogs/uFindForm.h"

#include "platform/text/Catalog.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <sys/socket.h>

namespace {

// Builds one found machine as the form receives it, with the fourth field left empty and the
// address family set to IPv4. The texts are copied by fromLatin1, so a temporary buffer such as
// that of qPrintable needs to live no longer than the call.
TFoundMachine Found(const char* aAddress, const char* aMac, const char* aName)
{
    return TFoundMachine{QString::fromLatin1(aAddress), QString::fromLatin1(aMac), QString::fromLatin1(aName),
                         QString(), AF_INET};
}

} // namespace

class TestFindForm : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test and each data row. The recorded boxes are shared by the
    // whole program, so an error left by one test would otherwise fail the Errors.isEmpty() check
    // of a later one.
    void init() { Boxes().Clear(); }

    // Opened from the Favourites menu: rows arrive, the favourite among them
    // is marked, the chosen ones become favourites in the file and the list.
    void findAndAdd()
    {
        TProgramDir dir;
        dir.Write("settings.ini", "[settings]\nlanguage=en\nhost=127.0.0.1\n");
        dir.Write("Favourites.ini", "[Office]\nMAC=02:00:00:00:00:0A\n");
        auto mainform = CreateWindows(dir);
        QVERIFY(ShowActive(mainform.get()));
        auto* find = mainform->findChild<QAction*>(QStringLiteral("Find1"));
        QVERIFY(find);
        QStringList marks, shownOrder, headers;
        QString status;
        // Starts as true, the value the test must not end with, so a lambda that did not run or
        // left early cannot pass for a disabled button.
        bool addEnabledBefore = true;
        // Registered before trigger(), which does not return while the dialog is open. A QVERIFY
        // in here leaves the lambda alone and not the test; the comparisons after trigger() then
        // fail on the values that were not collected.
        WhenModal([&](QDialog* d) {
            auto* form = qobject_cast<TFindForm*>(d);
            QVERIFY(form);
            // In the test's namespace only loopback is up.
            status = form->findChild<QLabel*>(QStringLiteral("LabelStatus"))->text();
            form->MachineFound(Found("10.0.0.20", "02:00:00:00:00:14", "lab.lan"));
            form->MachineFound(Found("10.0.0.3", "02:00:00:00:00:0A", "office.lan"));
            form->MachineFound(Found("10.0.0.100", "02:00:00:00:00:64", ""));
            auto* view = form->findChild<QTreeView*>(QStringLiteral("TreeViewMachines"));
            for (int c = 0; c < view->model()->columnCount(); ++c)
                headers.append(view->model()->headerData(c, Qt::Horizontal).toString());
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                shownOrder.append(view->model()->index(row, TFoundMachinesModel::ColAddress).data().toString());
                marks.append(view->model()->index(row, TFoundMachinesModel::ColFavourite).data().toString());
            }
            auto* add = form->findChild<QPushButton*>(QStringLiteral("ButtonAdd"));
            // Read while no row is selected yet: there is nothing to add, so the button has to be
            // disabled.
            addEnabledBefore = add->isEnabled();
            // The rows of 10.0.0.20 and 10.0.0.100, as sorted on the screen.
            view->selectionModel()->select(view->model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Select without Clear adds to the selection, so row 1 stays chosen beside row 2.
            view->selectionModel()->select(view->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::mouseClick(add, Qt::LeftButton);
            // A fourth entry in marks: row 1 again, which was empty before the click and has to
            // name its new favourite now, while the dialog is still open.
            marks.append(view->model()->index(1, TFoundMachinesModel::ColFavourite).data().toString());
            // Ends the modal loop; without it trigger() would not come back.
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonClose")), Qt::LeftButton);
        });
        find->trigger();
        QCOMPARE(status, QStringLiteral("No network to scan: no interface with an IPv4 address is up."));
        QCOMPARE(headers, (QStringList{QStringLiteral("Address"), QStringLiteral("MAC address"), QStringLiteral("Name"),
                                       QStringLiteral("Maker"), QStringLiteral("Favourite")}));
        QCOMPARE(shownOrder,
                 (QStringList{QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.20"), QStringLiteral("10.0.0.100")}));
        QCOMPARE(marks, (QStringList{QStringLiteral("Office"), QString(), QString(), QStringLiteral("lab")}));
        QVERIFY(!addEnabledBefore);
        TRouzelFavouriteList* list = mainform->Session().Favourites();
        // Office from the file and the two added ones.
        QCOMPARE(list->Count(), 3);
        const QByteArray file = dir.Read("Favourites.ini");
        QVERIFY2(file.contains("[lab]\nMAC=02:00:00:00:00:14\n"), file.constData());
        QVERIFY2(file.contains("Address=10.0.0.20\n"), file.constData());
        QVERIFY2(file.contains("[10.0.0.100]\nMAC=02:00:00:00:00:64\n"), file.constData());
        QVERIFY2(file.contains("Address=10.0.0.100\n"), file.constData());
        // The main window's list shows them.
        auto* listView = mainform->findChild<QAbstractItemView*>(QStringLiteral("ListView_Favourite"));
        QVERIFY(listView);
        QCOMPARE(listView->model()->rowCount(), 3);
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // Enter on a focused button presses it; Enter in the list presses nothing.
    void enterOnAFocusedButton()
    {
        TProgramDir dir;
        dir.Write("settings.ini", "[settings]\nlanguage=en\nhost=127.0.0.1\n");
        auto mainform = CreateWindows(dir);
        QVERIFY(ShowActive(mainform.get()));
        // Both start with the value that fails the test, in case the lambda is not run to its end.
        bool openAfterListEnter = false, closed = false;
        QString file;
        WhenModal([&](QDialog* d) {
            auto* form = qobject_cast<TFindForm*>(d);
            QVERIFY(form);
            form->MachineFound(Found("10.0.0.20", "02:00:00:00:00:14", "lab.lan"));
            auto* view = form->findChild<QTreeView*>(QStringLiteral("TreeViewMachines"));
            // The selection enables the Add button, and a disabled button could take neither the
            // focus nor the key.
            view->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Return);
            openAfterListEnter = d->isVisible();
            auto* add = form->findChild<QPushButton*>(QStringLiteral("ButtonAdd"));
            add->setFocus();
            QTest::keyClick(add, Qt::Key_Return);
            // Read while the dialog is open, which shows that the press on Add wrote the file and
            // not the closing of the dialog.
            file = QString::fromUtf8(dir.Read("Favourites.ini"));
            auto* close = form->findChild<QPushButton*>(QStringLiteral("ButtonClose"));
            close->setFocus();
            // Key_Enter is the key of the number pad, Key_Return above the one of the main block;
            // both have to press a button.
            QTest::keyClick(close, Qt::Key_Enter);
            closed = !d->isVisible();
            // A dialog still open here would keep trigger() waiting, so it is closed by force and
            // the failure is reported by QVERIFY(closed) below.
            if (!closed)
                d->reject();
        });
        mainform->findChild<QAction*>(QStringLiteral("Find1"))->trigger();
        QVERIFY(openAfterListEnter);
        QVERIFY2(file.contains(QStringLiteral("[lab]")), qPrintable(file));
        QVERIFY(closed);
    }

    // A machine whose MAC a favourite has already, or one chosen twice (its
    // IPv4 and IPv6 rows), becomes no second favourite; the dialog says so.
    void machineAlreadyAFavouriteIsNotAddedAgain()
    {
        TProgramDir dir;
        dir.Write("settings.ini", "[settings]\nlanguage=en\nhost=127.0.0.1\n");
        // Written with a small "0a", while the machine is found with "0A": the MACs have to match
        // whatever their case.
        dir.Write("Favourites.ini", "[alpha]\nMAC=02:00:00:00:00:0a\n");
        auto mainform = CreateWindows(dir);
        QVERIFY(ShowActive(mainform.get()));
        QStringList statuses;
        WhenModal([&](QDialog* d) {
            auto* form = qobject_cast<TFindForm*>(d);
            QVERIFY(form);
            form->MachineFound(Found("10.0.0.3", "02:00:00:00:00:0A", "alpha.lan"));
            form->MachineFound(Found("10.0.0.4", "02:00:00:00:00:14", "beta.lan"));
            // The same MAC as the row before under another address, as one machine with two
            // addresses shows up.
            form->MachineFound(Found("10.0.0.5", "02:00:00:00:00:14", "beta.lan"));
            auto* view = form->findChild<QTreeView*>(QStringLiteral("TreeViewMachines"));
            auto* add = form->findChild<QPushButton*>(QStringLiteral("ButtonAdd"));
            auto* status = form->findChild<QLabel*>(QStringLiteral("LabelStatus"));
            for (int row = 0; row < 3; ++row)
                view->selectionModel()->select(view->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::mouseClick(add, Qt::LeftButton);
            statuses.append(status->text());
            QTest::mouseClick(add, Qt::LeftButton);
            statuses.append(status->text());
            d->reject();
        });
        mainform->findChild<QAction*>(QStringLiteral("Find1"))->trigger();
        QCOMPARE(statuses,
                 (QStringList{
                     QStringLiteral("Already among the favourites, not added again: 10.0.0.3 (alpha), 10.0.0.5 (beta)"),
                     QStringLiteral("Already among the favourites, not added again: 10.0.0.3 (alpha), 10.0.0.4 "
                                    "(beta), 10.0.0.5 (beta)")}));
        // alpha and the one new beta.
        QCOMPARE(mainform->Session().Favourites()->Count(), 2);
        const QByteArray file = dir.Read("Favourites.ini");
        // A number in brackets is how a name already taken is told apart, so it would give away a
        // second "beta" in the file.
        QVERIFY2(!file.contains("(2)"), file.constData());
        QCOMPARE(file.count("MAC=02:00:00:00:00:14"), 1);
        QVERIFY(Boxes().Errors.isEmpty());
    }

    // The count after a scan takes the catalog's plural forms.
    void countOfMachinesFound_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("en, 1") << "en" << 1 << "1 machine found";
        QTest::newRow("en, 2") << "en" << 2 << "2 machines found";
        // Zero takes the plural in English. In German one and two share a noun that does not
        // change, so those rows differ in the number alone.
        QTest::newRow("en, 0") << "en" << 0 << "0 machines found";
        QTest::newRow("de, 1") << "de" << 1 << "1 Rechner gefunden";
        QTest::newRow("de, 2") << "de" << 2 << "2 Rechner gefunden";
        QTest::newRow("es, 1") << "es" << 1 << "1 equipo encontrado";
        QTest::newRow("es, 2") << "es" << 2 << "2 equipos encontrados";
    }
    void countOfMachinesFound()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, text);
        // The directory and the language belong to the whole process, so the old directory is kept
        // here and put back below.
        const QString directory = CatalogDirectory();
        SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
        UseLanguage(language);
        TNullView view;
        // Startup is not called on this session: the form just needs one to exist, and no
        // favourites are read.
        TWakeSession session(view, QStringLiteral("/nonexistent"));
        TFindForm form(session);
        for (int i = 0; i < count; ++i)
            form.MachineFound(Found(qPrintable(QStringLiteral("10.0.0.%1").arg(i + 1)),
                                    qPrintable(QStringLiteral("02:00:00:00:00:%1").arg(i + 10)), ""));
        // Calls the slot by its name as the end of a scan would; the result is false if the form
        // has no such slot, so a renamed one fails here.
        QVERIFY(QMetaObject::invokeMethod(&form, "ScanFinished"));
        const QString shown = form.findChild<QLabel*>(QStringLiteral("LabelStatus"))->text();
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the other language to the next rows.
        UseLanguage(QStringLiteral("en"));
        SetCatalogDirectory(directory);
        QCOMPARE(shown, text);
    }

    // A screen reader names the list of machines and the progress bar.
    void accessibleNames()
    {
        TNullView view;
        TWakeSession session(view, QStringLiteral("/nonexistent"));
        TFindForm form(session);
        // Gives an empty text for a child that is missing or has no accessible interface, so the
        // comparison fails with a message instead of a crash.
        const auto name = [&form](const char* aChild) {
            QAccessibleInterface* accessible =
                QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(QString::fromLatin1(aChild)));
            return accessible ? accessible->text(QAccessible::Name) : QString();
        };
        QCOMPARE(name("TreeViewMachines"), QStringLiteral("Machines found"));
        QCOMPARE(name("ProgressBarScan"), QStringLiteral("Scan progress"));
    }

    // Adds are transactions: what another window added after this one read
    // the file is kept, and the new favourite is in both.
    void addKeepsAnotherWindowsAdd()
    {
        TProgramDir dir;
        dir.Write("settings.ini", "[settings]\nlanguage=en\nhost=127.0.0.1\n");
        dir.Write("Favourites.ini", "[Office]\nMAC=02:00:00:00:00:0A\n");
        auto mainform = CreateWindows(dir);
        QVERIFY(ShowActive(mainform.get()));
        TNullView view;
        TWakeSession other(view, dir.Path());
        // A second session over the same directory stands for the other window. It adds NAS after
        // the main window has read the file, so the main window's own list knows of Office alone.
        other.Startup(TStartPara());
        TRouzelFavouriteItem nas(QStringLiteral("NAS"));
        nas.SetMAC(QStringLiteral("02:00:00:00:00:0C"));
        other.AddFavourite(nas);
        WhenModal([&](QDialog* d) {
            auto* form = qobject_cast<TFindForm*>(d);
            QVERIFY(form);
            form->MachineFound(Found("10.0.0.20", "02:00:00:00:00:14", "lab.lan"));
            auto* view = form->findChild<QTreeView*>(QStringLiteral("TreeViewMachines"));
            view->selectionModel()->select(view->model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonAdd")), Qt::LeftButton);
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonClose")), Qt::LeftButton);
        });
        mainform->findChild<QAction*>(QStringLiteral("Find1"))->trigger();
        const QByteArray file = dir.Read("Favourites.ini");
        // An add that wrote out the window's list as it was read would have dropped NAS here.
        QVERIFY2(file.contains("[NAS]\n"), file.constData());
        QVERIFY2(file.contains("[lab]\nMAC=02:00:00:00:00:14\n"), file.constData());
        QVERIFY2(file.contains("[Office]\n"), file.constData());
        // The window shows all three, the other session sees the add too.
        auto* listView = mainform->findChild<QAbstractItemView*>(QStringLiteral("ListView_Favourite"));
        QCOMPARE(listView->model()->rowCount(), 3);
        // This session read the file before lab was added, so it has to look again before it can
        // count three.
        other.ReloadChangedFiles();
        QCOMPARE(other.Favourites()->Count(), 3);
        QVERIFY(Boxes().Errors.isEmpty());
    }
};

ROUZEL_GUI_TEST_MAIN(TestFindForm)
#include "test_FindForm.moc"
