#include "gui/dialogs/uFavoriten.h"

#include "core/session/FavouriteInput.h"
#include "platform/text/Catalog.h"
#include "platform/text/TimeText.h"
#include "core/remote/Relay.h"
#include "ui_uFavoriten.h"

#include <QKeyEvent>
#include <QShowEvent>

TFavForm::TFavForm(QWidget* aParent) : TEditDialog(aParent), ui(std::make_unique<Ui::TFavForm>())
{
    ui->setupUi(this);
    FixWindow();
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFavForm::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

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
    ui->EditPort->setText(FFavourite->Port() ? QString::number(*FFavourite->Port()) : QString());
    ui->EditPassword->setText(FFavourite->Password());
    ui->EditAddress->setText(FFavourite->Address());
    ui->EditRelay->setText(FFavourite->Relay());
    ui->EditShutdown->setText(FFavourite->Shutdown());
    ui->EditShutdownCommand->setText(FFavourite->ShutdownCommand());
    ui->EditBeschreibung->setFocus();
}

void TFavForm::ButtonOkClick()
{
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
    // A refusal goes to the error box and leaves the favourite as it was.
    *FFavourite = FavouriteFromInput(*FFavourite, input, [this](const QString& aName) {
        if (FNameCheck)
            FNameCheck(aName, FFavourite);
    });
    accept();
}
