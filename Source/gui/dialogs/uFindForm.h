#pragma once

#include "core/machines/FavouritesForMachines.h"
#include "core/machines/FoundMachinesModel.h"
#include "core/machines/ScanJob.h"
#include "core/session/WakeSession.h"

#include <QDialog>
#include <QSortFilterProxyModel>
#include <memory>

namespace Ui {
class TFindForm;
}

// "Find on network": scans while it is open, lists the machines as they
// turn up, marks those already among the favourites and adds the chosen
// ones as favourites.
class TFindForm : public QDialog
{
    Q_OBJECT

public:
    explicit TFindForm(TWakeSession& aSession, QWidget* aParent = nullptr);
    ~TFindForm() override;

    TFoundMachinesModel& Model() { return FModel; }
    // Scans every local network again from the start.
    void StartScan();

public slots:
    void MachineFound(const TFoundMachine& aMachine);

signals:
    void FavouritesAdded();

protected:
    void showEvent(QShowEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void done(int aResult) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private slots:
    void ButtonAddClick();
    void ScanProgress(qint64 aDone, qint64 aTotal);
    void ScanFinished();

private:
    std::unique_ptr<Ui::TFindForm> ui;
    TWakeSession& FSession;
    TFoundMachinesModel FModel;
    QSortFilterProxyModel FSorted;
    TScanJob FJob;
    bool FStarted = false;
};
