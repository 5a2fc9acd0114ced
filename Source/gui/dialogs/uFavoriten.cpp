/*
 * Edits one favourite that the caller owns and hands over with SetFavourite before the dialog is
 * shown; the pointer must stay valid until it closes. FormShow copies the favourite into the
 * controls, and ButtonOkClick gathers them into a TFavouriteInput from which FavouriteFromInput
 * makes the new value. Until that succeeds the favourite is not touched. The name check and the
 * group choices also come from the caller.
 */
#include "gui/dialogs/uFavoriten.h"

#include "core/favourites/FavouriteGroups.h"
#include "core/session/FavouriteInput.h"
#include "platform/text/Catalog.h"
#include "platform/text/TimeText.h"
#include "core/remote/Relay.h"
#include "ui_uFavoriten.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStringListModel>

TFavForm::TFavForm(QWidget* aParent)
    : TEditDialog(aParent), ui(std::make_unique<Ui::TFavForm>()), FGroupCompletions(new QStringListModel(this))
{
    ui->setupUi(this);
    FixWindow();
    // Groups: the other favourites' groups, offered for the part being typed.
    auto* completer = new QCompleter(FGroupCompletions, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    ui->EditGroups->setCompleter(completer);
    // textEdited fires for the user's typing but not for setText, so FormShow has to fill the
    // completions itself.
    connect(ui->EditGroups, &QLineEdit::textEdited, this,
            [this](const QString& aText) { FGroupCompletions->setStringList(GroupCompletions(aText, FGroupChoices)); });
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFavForm::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where Ui::TFavForm is a complete type; the unique_ptr could not delete it from the
// header.
TFavForm::~TFavForm() = default;

void TFavForm::Retranslate()
{
    ui->retranslateUi(this);
}

void TFavForm::FormShow()
{
    if (!FFavourite)
        return;
    ui->EditBeschreibung->setText(FFavourite->Name());
    ui->MaskEditMAC->SetText(FFavourite->MAC());
    ui->MaskEditMAC->setModified(false);
    ui->CheckBoxSendOnStartup->setChecked(FFavourite->SendOnStart());
    ui->CheckBoxSendOnSchedule->setChecked(FFavourite->SendOnSchedule());
    ui->JvTimeEditSchedule->setTime(FractionToTime(FFavourite->Schedule()));
    ui->EditHost->setText(FFavourite->Host());
    // A favourite without a port shows an empty field, not 0.
    ui->EditPort->setText(FFavourite->Port() ? QString::number(*FFavourite->Port()) : QString());
    ui->EditPassword->setText(FFavourite->Password());
    ui->EditAddress->setText(FFavourite->Address());
    ui->EditRelay->setText(FFavourite->Relay());
    ui->EditShutdown->setText(FFavourite->Shutdown());
    ui->EditShutdownCommand->setText(FFavourite->ShutdownCommand());
    ui->EditGroups->setText(GroupsText(FFavourite->Groups()));
    // Starts from the choices for an empty text, so that none are left from what was typed at an
    // earlier showing.
    FGroupCompletions->setStringList(GroupCompletions(QString(), FGroupChoices));
    // A favourite with no repeat count of its own shows as 0.
    ui->SpinRepeat->setValue(FFavourite->Repeat().value_or(0));
    ui->EditBeschreibung->setFocus();
}

void TFavForm::ButtonOkClick()
{
    // With no favourite set there is nothing to write, and OK merely closes.
    if (!FFavourite) {
        accept();
        return;
    }
    TFavouriteInput input;
    input.Name = ui->EditBeschreibung->text();
    input.Mac = ui->MaskEditMAC->Text();
    input.SendOnStart = ui->CheckBoxSendOnStartup->isChecked();
    input.SendOnSchedule = ui->CheckBoxSendOnSchedule->isChecked();
    input.Schedule = ui->JvTimeEditSchedule->time();
    input.Host = ui->EditHost->text();
    input.Port = ui->EditPort->text();
    input.Password = ui->EditPassword->text();
    input.Address = ui->EditAddress->text();
    input.Relay = ui->EditRelay->text();
    input.Shutdown = ui->EditShutdown->text();
    input.ShutdownCommand = ui->EditShutdownCommand->text();
    input.Groups = ui->EditGroups->text();
    input.Repeat = ui->SpinRepeat->value(); // 0 shows "as settings"
    // A refusal goes to the error box and leaves the favourite as it was.
    *FFavourite = FavouriteFromInput(*FFavourite, input, [this](const QString& aName) {
        // The check is optional. It gets the favourite too, so it can tell which one the name is
        // meant for.
        if (FNameCheck)
            FNameCheck(aName, FFavourite);
    });
    // Reached only when neither the conversion nor the name check raised; an exception skips it
    // and the dialog stays open.
    accept();
}
