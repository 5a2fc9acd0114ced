/*
 * Sends key presses to a shown TFavouritesView and checks the current cell, the selection, the
 * focus and the row heights. Before each test function, and each data row of one, init builds a
 * new 50-row model and a view over it, and cleanup drops both, so a test may remove rows freely.
 * The expected row height is not a fixed number: it is measured on a QTreeView over the same
 * model.
 */
#include "GuiTest.h"
#include "gui/widgets/FavouritesView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

// The favourites list over a plain model of rows of five cells, the first a name.
class TestFavouritesView : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFavouritesView> FView;
    std::unique_ptr<QStandardItemModel> FModel;

    // The items have no owner until the caller passes the list to appendRow, which gives them to
    // the model.
    static QList<QStandardItem*> Row(const QString& aName)
    {
        QList<QStandardItem*> row{new QStandardItem(aName)};
        for (const char* text : {"00:11:22:33:44:55", "False", "False", "07:30:00"})
            row.append(new QStandardItem(QString::fromLatin1(text)));
        return row;
    }

private slots:
    void init()
    {
        FModel = std::make_unique<QStandardItemModel>(0, 5);
        // Two padded digits make the name's number equal its row, Machine00 to Machine49; the
        // tests count on this.
        for (int i = 0; i < 50; ++i)
            FModel->appendRow(Row(QStringLiteral("Machine%1").arg(i, 2, 10, QLatin1Char('0'))));
        FView = std::make_unique<TFavouritesView>();
        FView->setSelectionBehavior(QAbstractItemView::SelectRows);
        FView->setSelectionMode(QAbstractItemView::SingleSelection);
        FView->setModel(FModel.get());
        FView->resize(400, 200);
        QVERIFY(ShowActive(FView.get()));
    }
    void cleanup()
    {
        // The view goes first, as it still points to the model.
        FView.reset();
        FModel.reset();
    }

    void keysMoveByRows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("row");
        // The test starts at row 20 of 0 to 49, so 20 means no move, 21 one step down and 49 the
        // last row.
        QTest::newRow("Home") << int(Qt::Key_Home) << int(Qt::NoModifier) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << int(Qt::NoModifier) << 49;
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << 49;
        QTest::newRow("Left stays") << int(Qt::Key_Left) << int(Qt::NoModifier) << 20;
        QTest::newRow("Right stays") << int(Qt::Key_Right) << int(Qt::NoModifier) << 20;
        QTest::newRow("Down") << int(Qt::Key_Down) << int(Qt::NoModifier) << 21;
    }
    void keysMoveByRows()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, row);
        // From the MAC cell of row 20, as after a click there.
        FView->setCurrentIndex(FModel->index(20, 1));
        QTest::keyClick(FView.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(FView->currentIndex().row(), row);
        // A stock table moves Left, Right, Home and End across the columns; here the column must
        // stay 1 for each key.
        QCOMPARE(FView->currentIndex().column(), 1);
        // selectedRows lists a row only if all its cells are selected, so this also proves that
        // the whole row is marked.
        const QModelIndexList selected = FView->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().row(), row);
    }

    void sameModelAgainKeepsTheView()
    {
        // Set again, the view still follows the model: removing the current
        // row moves the current one on, which only the view's own handling does.
        FView->setModel(FModel.get());
        FView->setCurrentIndex(FModel->index(10, 0));
        FModel->removeRow(10);
        QVERIFY(FView->currentIndex().isValid());
        // Machine11 has moved up into row 10. The name is compared because it also rules out a
        // step back to Machine09.
        QCOMPARE(FView->currentIndex().data().toString(), QStringLiteral("Machine11"));
    }

    void typingFindsANameFromAnyCell()
    {
        // From the flags' cell of a row, typing still looks among the names.
        FView->setCurrentIndex(FModel->index(3, 2));
        // Machine04 in the next row fails at the eighth character, so the first name that fits is
        // Machine40.
        QTest::keyClicks(FView.get(), QStringLiteral("Machine4"));
        QCOMPARE(FView->currentIndex().row(), 40);
    }

    void tabLeavesTheList()
    {
        QWidget window;
        auto* view = new TFavouritesView(&window);
        view->setModel(FModel.get());
        auto* after = new QLineEdit(&window);
        after->move(0, 150);
        // A widget has the focus only in an active window, so without this the last check would
        // fail whatever Tab does.
        QVERIFY(ShowActive(&window));
        view->setFocus();
        view->setCurrentIndex(FModel->index(0, 0));
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(after->hasFocus());
    }

    void rowsAreAsHighAsTheFirst_data()
    {
        // Multiplies the point size of the first name's font: 1 leaves it alone, 3 makes the first
        // row the taller one, and the second must match it.
        QTest::addColumn<int>("firstScale");
        QTest::newRow("plain rows") << 1;
        QTest::newRow("a first row that needs more room") << 3;
    }
    void rowsAreAsHighAsTheFirst()
    {
        QFETCH(int, firstScale);
        // Filled after it was shown empty.
        FModel->removeRows(0, FModel->rowCount());
        QFont font = FView->font();
        font.setPointSize(font.pointSize() * firstScale);
        QList<QStandardItem*> first = Row(QStringLiteral("First"));
        first.first()->setFont(font);
        FModel->appendRow(first);
        FModel->appendRow(Row(QStringLiteral("Second")));
        // As high as the rows of a tree of uniform rows, the list's look before.
        QTreeView tree;
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.setModel(FModel.get());
        tree.resize(FView->size());
        QVERIFY(ShowActive(&tree));
        const int height = tree.visualRect(FModel->index(0, 0)).height();
        // Makes sure the measured height has room for the enlarged font before it serves as the
        // expected value.
        QVERIFY(height >= QFontMetrics(font).height());
        QCOMPARE(FView->rowHeight(0), height);
        QCOMPARE(FView->rowHeight(1), height);
        QVERIFY(FView->verticalHeader()->isHidden());
    }
};

ROUZEL_GUI_TEST_MAIN(TestFavouritesView)
#include "test_FavouritesView.moc"
