/*
 * Opens the machine finder from the main window, feeds it machines by hand and checks what adding
 * them does to the favourites. Each test writes its ini files first, then creates the windows,
 * registers a callback for the modal dialog and triggers the menu action. The callback plays the
 * user while the dialog is open. The file and the lists are compared after it has closed, and no
 * error box may have appeared.
 */
#include "GuiTest.h"
#include "RecordingView.h"
#include "uFindForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <sys/socket.h>

namespace {

// The fourth field stays empty and the family is IPv4, so the rows differ only in address, MAC and
// name.
TFoundMachine Found(const char* aAddress, const char* aMac, const char* aName)
{
    return TFoundMachine{QString::fromLatin1(aAddress), QString::fromLatin1(aMac), QString::fromLatin1(aName),
                         QString(), AF_INET};
}

} // namespace

// Qt Test runs the private slots through the meta-object; since the class is defined in a source
// file, moc's output has to be included at the end.
class TestFindForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test: an error box kept from an earlier one would fail the check for no
    // errors at the end.
    void init() { Boxes().Clear(); }

    // Opened from the Favourites menu: rows arrive, the favourite among them
    // is marked, the chosen ones become favourites in the file and the list.
    void findAndAdd()
    {
        TProgramDir dir;
        // English is set because the status line and the column headers are compared word for
        // word.
        dir.Write("settings.ini", "[settings]\nlanguage=en\nhost=127.0.0.1\n");
        dir.Write("Favourites.ini", "[Office]\nMAC=02:00:00:00:00:0A\n");
        auto mainform = CreateWindows(dir);
        QVERIFY(ShowActive(mainform.get()));
        auto* find = mainform->findChild<QAction*>(QStringLiteral("Find1"));
        QVERIFY(find);
        QStringList marks, shownOrder, headers;
        QString status;
        bool addEnabledBefore = true;
        // Registered before the trigger, which returns only once the dialog is closed. What the
        // callback reads goes into locals outside it, because the dialog's widgets are not looked
        // at afterwards.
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
            // Reads the view's own model, so row numbers are those on the screen.
            for (int row = 0; row < view->model()->rowCount(); ++row) {
                shownOrder.append(view->model()->index(row, TFoundMachinesModel::ColAddress).data().toString());
                marks.append(view->model()->index(row, TFoundMachinesModel::ColFavourite).data().toString());
            }
            auto* add = form->findChild<QPushButton*>(QStringLiteral("ButtonAdd"));
            // Read while no row is selected yet; the button must be disabled then.
            addEnabledBefore = add->isEnabled();
            // The rows of 10.0.0.20 and 10.0.0.100, as sorted on the screen.
            view->selectionModel()->select(view->model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Select without Clear adds to the selection, so row 1 stays chosen and one click adds
            // both machines.
            view->selectionModel()->select(view->model()->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::mouseClick(add, Qt::LeftButton);
            // A fourth mark, read after the add: row 1 had none and now carries the new
            // favourite's name, "lab" from "lab.lan".
            marks.append(view->model()->index(1, TFoundMachinesModel::ColFavourite).data().toString());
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
        // Office from the file plus the two added.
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
        other.Startup(TStartPara());
        TRouzelFavouriteItem nas(QStringLiteral("NAS"));
        nas.SetMAC(QStringLiteral("02:00:00:00:00:0C"));
        // Has to come after CreateWindows: written earlier, NAS would already be in the file the
        // window starts from, and keeping it would prove nothing.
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
        QVERIFY2(file.contains("[NAS]\n"), file.constData());
        QVERIFY2(file.contains("[lab]\nMAC=02:00:00:00:00:14\n"), file.constData());
        QVERIFY2(file.contains("[Office]\n"), file.constData());
        // The window shows all three, the other session sees the add too.
        auto* listView = mainform->findChild<QAbstractItemView*>(QStringLiteral("ListView_Favourite"));
        QCOMPARE(listView->model()->rowCount(), 3);
        // The other session holds Office and NAS until it reads the file again; only then can it
        // count lab as the third.
        other.ReloadChangedFiles();
        QCOMPARE(other.Favourites()->Count(), 3);
        QVERIFY(Boxes().Errors.isEmpty());
    }
};

ROUZEL_GUI_TEST_MAIN(TestFindForm)
#include "test_FindForm.moc"
