/*
 * Shows an import plan as a tree with one row for each plan entry and lets the user tick what is
 * to be added. The constructor builds the rows once; ShowPlan then has the plan decide and writes
 * its names, ticks and reasons into them. A tick by the user goes through ItemChanged to the plan
 * and back to ShowPlan. Tree row i stands for plan entry i throughout, so neither side may be
 * reordered alone.
 */
#include "gui/dialogs/ImportForm.h"

#include "platform/text/Catalog.h"
#include "ui_ImportForm.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScopedValueRollback>

TImportForm::TImportForm(TImportPlan& aPlan, const TRouzelFavouriteList* aList, QWidget* aParent)
    : QDialog(aParent), ui(std::make_unique<Ui::TImportForm>()), FPlan(aPlan), FList(aList)
{
    ui->setupUi(this);
    ui->TreeRows->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Held until the constructor returns. ShowPlan's own guard nests in it and puts back true, not
    // false.
    const QScopedValueRollback showing(FShowing, true);
    for (const TImportEntry& entry : FPlan.Entries()) {
        auto* item = new QTreeWidgetItem(ui->TreeRows);
        item->setData(0, Qt::DisplayRole, entry.Row.Line);
        item->setText(2, entry.Row.Skip.isEmpty() ? entry.Row.Item.MAC() : QString());
        // A row the list itself rules out is greyed and gets no box; one that only the plan skips
        // keeps its box.
        item->setFlags(entry.Row.Skip.isEmpty() ? item->flags() | Qt::ItemIsUserCheckable
                                                : item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
    }
    connect(ui->TreeRows, &QTreeWidget::itemChanged, this, &TImportForm::ItemChanged);
    ShowPlan();
}

TImportForm::~TImportForm() = default;

void TImportForm::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ShowPlan();
    }
    QDialog::changeEvent(aEvent);
}

void TImportForm::ItemChanged(QTreeWidgetItem* aItem, int aColumn)
{
    // itemChanged also fires for changes the program makes; without FShowing, ShowPlan would call
    // itself through here. Only column 0 holds a tick.
    if (FShowing || aColumn != 0)
        return;
    FPlan.SetTicked(ui->TreeRows->indexOfTopLevelItem(aItem), aItem->checkState(0) == Qt::Checked);
    ShowPlan();
}

void TImportForm::ShowPlan()
{
    const QScopedValueRollback showing(FShowing, true);
    FPlan.Decide(FList);
    const std::vector<TImportEntry>& entries = FPlan.Entries();
    for (qsizetype i = 0; i < qsizetype(entries.size()); ++i) {
        const TImportEntry& entry = entries[size_t(i)];
        QTreeWidgetItem* item = ui->TreeRows->topLevelItem(int(i));
        const bool added = entry.Skip.isEmpty();
        item->setText(1, added ? entry.Name : entry.Row.Item.Name());
        // A ticked entry that the plan skips shows an empty box, and FShowing keeps that from
        // reaching the plan as an untick.
        if (entry.Row.Skip.isEmpty())
            item->setCheckState(0, entry.Ticked && added ? Qt::Checked : Qt::Unchecked);
        const QString what = !added         ? gettext(QStringLiteral("skipped: %1")).arg(entry.Skip)
                             : entry.Ticked ? gettext(QStringLiteral("added"))
                                            : gettext(QStringLiteral("left out"));
        item->setText(3, what);
        item->setToolTip(3, what);
    }
    const qsizetype adding = qsizetype(FPlan.Favourites().size());
    ui->LabelSummary->setText(gettext(QStringLiteral("%1 of %2 rows will be added as favourites."))
                                  .arg(adding)
                                  .arg(qsizetype(entries.size())));
    // With nothing to add, OK is off and the dialog can only be cancelled.
    ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(adding > 0);
}
