#pragma once

#include "gui/dialogs/EditDialog.h"
#include "core/favourites/uRouzelFavourite.h"

#include <QStringList>
#include <functional>
#include <memory>

class QStringListModel;

namespace Ui {
class TFavForm;
}

// The modal dialog for one favourite. It writes into the favourite it was
// handed only when OK finds every value acceptable; otherwise the error box
// says why and the dialog stays open.
class TFavForm : public TEditDialog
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
    // Groups: the groups the Groups field offers as the user types.
    void SetGroupChoices(const QStringList& aGroups) { FGroupChoices = aGroups; }

private slots:
    void ButtonOkClick();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    std::unique_ptr<Ui::TFavForm> ui;
    TRouzelFavouriteItem* FFavourite = nullptr;
    TNameCheck FNameCheck;
    QStringList FGroupChoices;
    QStringListModel* FGroupCompletions;
};
