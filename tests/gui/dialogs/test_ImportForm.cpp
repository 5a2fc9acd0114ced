/*
 * Builds the preview of an import over a small list and a hand-written file, without a main
 * window, and follows how ticks and plan act on each other. ReadList turns the text into rows,
 * TImportPlan decides about them, and the form works on the test's own plan, which therefore shows
 * the effect of each tick at once.
 */
#include "gui/dialogs/ImportForm.h"

#include "GuiTest.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

// The preview of an import: what the plan decides is what the rows show,
// and a tick changes the plan.
class TestImportForm : public QObject
{
    Q_OBJECT

    static QStringList Shown(const QTreeWidget& aTree)
    {
        // Puts a row into one text so that a whole tree compares at a glance, such as "[x] 2
        // office (2): added". A row without a check box gets "-", which tells it from an unticked
        // one; column 2 is left out.
        QStringList rows;
        for (int i = 0; i < aTree.topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = aTree.topLevelItem(i);
            const QString tick = !(item->flags() & Qt::ItemIsUserCheckable) ? u"-"_s
                                 : item->checkState(0) == Qt::Checked       ? u"x"_s
                                                                            : u" "_s;
            rows.append(u"[%1] %2 %3: %4"_s.arg(tick, item->text(0), item->text(1), item->text(3)));
        }
        return rows;
    }

private slots:
    void ticksDecideWhatIsAdded()
    {
        TRouzelFavouriteList list;
        auto office = std::make_unique<TRouzelFavouriteItem>(u"Office"_s);
        office->SetMAC(u"00:11:22:33:44:01"_s);
        list.Add(std::move(office));
        std::optional<TListFormat> format;
        TImportPlan plan(ReadList("Name,MAC\n"
                                  "office,00:11:22:33:44:02\n"
                                  "desk,00:11:22:33:44:01\n"
                                  "again,00:11:22:33:44:02\n"
                                  "lost,\n",
                                  format));
        TImportForm form(plan, &list);
        auto* tree = form.findChild<QTreeWidget*>(u"TreeRows"_s);
        QVERIFY(tree);
        QPushButton* ok = form.findChild<QDialogButtonBox*>(u"Buttons"_s)->button(QDialogButtonBox::Ok);
        QCOMPARE(Shown(*tree), (QStringList{u"[x] 2 office (2): added"_s,
                                            u"[ ] 3 desk: skipped: the favourite \"Office\" has this MAC address"_s,
                                            u"[ ] 4 again: skipped: line 2 has this MAC address"_s,
                                            u"[-] 5 lost: skipped: no MAC address"_s}));
        QVERIFY(ok->isEnabled());

        // Left out, row 2 gives its MAC to row 4, which is then added.
        tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(Shown(*tree), (QStringList{u"[ ] 2 office (2): left out"_s,
                                            u"[ ] 3 desk: skipped: the favourite \"Office\" has this MAC address"_s,
                                            u"[x] 4 again: added"_s, u"[-] 5 lost: skipped: no MAC address"_s}));
        QCOMPARE(plan.Favourites().size(), size_t(1));
        QCOMPARE(plan.Favourites()[0].Name(), u"again"_s);

        tree->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
        QVERIFY(plan.Favourites().empty());
        QVERIFY(!ok->isEnabled());
    }
};

ROUZEL_GUI_TEST_MAIN(TestImportForm)
#include "test_ImportForm.moc"
