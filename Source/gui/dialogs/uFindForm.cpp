/*
 * Scans the local networks, lists the machines found and adds the chosen ones to the session's
 * favourites. The first showing starts a scan and the button starts further ones; FJob reports by
 * signals, which fill FModel, the progress bar and the status line. The view shows FModel through
 * the sorting FSorted, so a row in the view must be mapped back before FModel is asked for it.
 * Closing in whatever way goes through done, which cancels the job.
 */
#include "gui/dialogs/uFindForm.h"

#include "platform/text/Catalog.h"
#include "ui_uFindForm.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScopeGuard>

TFindForm::TFindForm(TWakeSession& aSession, QWidget* aParent)
    : QDialog(aParent), ui(std::make_unique<Ui::TFindForm>()), FSession(aSession)
{
    ui->setupUi(this);
    FSorted.setSourceModel(&FModel);
    // Sorting compares the values the model gives for SortRole, not the displayed texts.
    FSorted.setSortRole(TFoundMachinesModel::SortRole);
    ui->TreeViewMachines->setModel(&FSorted);
    ui->TreeViewMachines->sortByColumn(TFoundMachinesModel::ColAddress, Qt::AscendingOrder);
    ui->TreeViewMachines->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FModel.SetFavourites(FSession.Favourites());
    connect(&FJob, &TScanJob::MachineFound, this, &TFindForm::MachineFound);
    connect(&FJob, &TScanJob::Progress, this, &TFindForm::ScanProgress);
    connect(&FJob, &TScanJob::Finished, this, &TFindForm::ScanFinished);
    connect(ui->ButtonAdd, &QPushButton::clicked, this, &TFindForm::ButtonAddClick);
    connect(ui->ButtonScan, &QPushButton::clicked, this, &TFindForm::StartScan);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    // Must follow setModel, which gives the view a new selection model; a connection to the
    // earlier one would never fire for this list.
    connect(ui->TreeViewMachines->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ui->ButtonAdd->setEnabled(ui->TreeViewMachines->selectionModel()->hasSelection()); });
}

TFindForm::~TFindForm() = default;

void TFindForm::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    // Only the first showing scans by itself; a dialog hidden and shown again keeps its list.
    if (!FStarted) {
        FStarted = true;
        StartScan();
    }
}

void TFindForm::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(aEvent);
}

void TFindForm::done(int aResult)
{
    // Closing stops the scan at once; the job's thread ends on its own.
    FJob.Cancel();
    QDialog::done(aResult);
}

void TFindForm::keyPressEvent(QKeyEvent* aEvent)
{
    // A focused button takes Enter itself; from the list Enter presses nothing
    // (Qt would press the first button, "Scan again").
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TFindForm::StartScan()
{
    if (FJob.Running())
        return;
    const QList<TScanNetwork> networks = LocalNetworks();
    if (networks.isEmpty()) {
        // A range of 0 to 0 would make the bar run as a busy sign; 0 of 1 shows it empty and at
        // rest.
        ui->ProgressBarScan->setRange(0, 1);
        ui->ProgressBarScan->setValue(0);
        ui->LabelStatus->setText(
            gettext(QStringLiteral("No network to scan: no interface with an IPv4 address is up.")));
        return;
    }
    // Off until ScanFinished turns it on again. The path without networks returns before this, so
    // the user can try again once one is up.
    ui->ButtonScan->setEnabled(false);
    ui->LabelStatus->setText(gettext(QStringLiteral("Scanning…")));
    // The model is not emptied first, so machines from an earlier scan stay listed.
    FJob.Start(networks);
}

void TFindForm::MachineFound(const TFoundMachine& aMachine)
{
    FModel.AddMachine(aMachine);
}

void TFindForm::ScanProgress(qint64 aDone, qint64 aTotal)
{
    ui->ProgressBarScan->setRange(0, int(aTotal));
    ui->ProgressBarScan->setValue(int(aDone));
}

void TFindForm::ScanFinished()
{
    // Fills the bar whatever the last progress report was.
    ui->ProgressBarScan->setValue(ui->ProgressBarScan->maximum());
    ui->ButtonScan->setEnabled(true);
    // Counts the rows of the list, which include those kept from earlier scans.
    const int found = FModel.rowCount();
    ui->LabelStatus->setText(
        ngettext(QStringLiteral("%1 machine found"), QStringLiteral("%1 machines found"), quint64(found)).arg(found));
}

void TFindForm::ButtonAddClick()
{
    if (!FSession.Favourites())
        return;
    QList<TFoundMachine> chosen;
    // selectedRows gives one index for each row, numbered as sorted. The top row of the view may
    // be row 4 of FModel, hence the mapping. The machines are gathered before the guard below
    // updates the model.
    for (const QModelIndex& row : ui->TreeViewMachines->selectionModel()->selectedRows())
        chosen.append(FModel.Machine(FSorted.mapToSource(row).row()));
    // Declared before the guard, which reads it when the scope ends and so must be destroyed
    // first. AddFoundMachines fills it through the reference, so what was added before an
    // exception is still known.
    TFoundMachineAdds adds;
    // Shown also when an add fails: those before it are favourites now.
    const auto shown = qScopeGuard([this, &adds] {
        FModel.SetFavourites(FSession.Favourites());
        ui->LabelStatus->setText(adds.Skipped.isEmpty()
                                     ? QString()
                                     : gettext(QStringLiteral("Already among the favourites, not added again: %1"))
                                           .arg(adds.Skipped.join(QStringLiteral(", "))));
        // One signal for each favourite added: three added machines emit it three times, and
        // skipped ones do not count.
        for (qsizetype i = 0; i < adds.Added.size(); ++i)
            emit FavouritesAdded();
    });
    FSession.AddFoundMachines(chosen, adds);
}
