#pragma once

#include "core/uRouzelFavourite.h"

#include <QDialog>
#include <functional>
#include <memory>

namespace Ui {
class TFavForm;
}

// The modal dialog for one favourite. It writes into the favourite it was
// handed only when OK finds every value acceptable; otherwise the error box
// says why and the dialog stays open.
class TFavForm : public QDialog
{
    Q_OBJECT

public:
    // Raises when aName may not be given to aItem (a new favourite: nullptr).
    using TNameCheck = std::function<void(const QString& aName, const TRouzelFavouriteItem* aItem)>;

    explicit TFavForm(QWidget* aParent = nullptr);
    ~TFavForm() override;

    TRouzelFavouriteItem* Favourite() const { return FFavourite; }
    void SetFavourite(TRouzelFavouriteItem* aValue) { FFavourite = aValue; }
    void SetNameCheck(TNameCheck aCheck) { FNameCheck = std::move(aCheck); }

protected:
    void showEvent(QShowEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private slots:
    void ButtonOkClick();

private:
    void FormShow();
    void Retranslate();

    std::unique_ptr<Ui::TFavForm> ui;
    TRouzelFavouriteItem* FFavourite = nullptr;
    TNameCheck FNameCheck;
    QString FLanguage;
};
