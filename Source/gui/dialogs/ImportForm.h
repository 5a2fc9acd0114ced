#pragma once

#include "core/lists/ListImport.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TImportForm;
}
class QTreeWidgetItem;

// The preview of an import: each row of the list, to be added under its
// final name or skipped and why, with a tick. The plan decides; the form
// shows it and hands the ticks back.
class TImportForm : public QDialog
{
    Q_OBJECT

public:
    // aList: the favourites the plan is decided against (null: none).
    TImportForm(TImportPlan& aPlan, const TRouzelFavouriteList* aList, QWidget* aParent = nullptr);
    ~TImportForm() override;

protected:
    void changeEvent(QEvent* aEvent) override;

private:
    void ItemChanged(QTreeWidgetItem* aItem, int aColumn);
    // The plan decided again and its decisions shown.
    void ShowPlan();

    std::unique_ptr<Ui::TImportForm> ui;
    TImportPlan& FPlan;
    const TRouzelFavouriteList* FList;
    bool FShowing = false;
};
