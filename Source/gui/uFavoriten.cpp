#include "uFavoriten.h"

#include "platform/Catalog.h"
#include "platform/TimeText.h"
#include "ui_uFavoriten.h"

#include <QKeyEvent>
#include <QShowEvent>

TFavForm::TFavForm(QWidget* aParent) : QDialog(aParent), ui(std::make_unique<Ui::TFavForm>())
{
    ui->setupUi(this);
    FLanguage = CurrentLanguage();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFavForm::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TFavForm::~TFavForm() = default;

void TFavForm::Retranslate()
{
    ui->retranslateUi(this);
    FLanguage = CurrentLanguage();
}

void TFavForm::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(aEvent);
}

void TFavForm::showEvent(QShowEvent* aEvent)
{
    if (!aEvent->spontaneous())
        FormShow();
    QDialog::showEvent(aEvent);
}

void TFavForm::hideEvent(QHideEvent* aEvent)
{
    // Centred over the main window the first time, then back where it was left.
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(aEvent);
}

void TFavForm::FormShow()
{
    if (FLanguage != CurrentLanguage())
        Retranslate();
    if (!FFavourite)
        return;
    ui->EditBeschreibung->setText(FFavourite->Name());
    ui->MaskEditMAC->SetText(FFavourite->MAC());
    ui->MaskEditMAC->setModified(false);
    ui->CheckBoxSendOnStartup->setChecked(FFavourite->SendOnStart());
    ui->CheckBoxSendOnSchedule->setChecked(FFavourite->SendOnSchedule());
    ui->JvTimeEditSchedule->setTime(FractionToTime(FFavourite->Schedule()));
    ui->EditBeschreibung->setFocus();
}

void TFavForm::keyPressEvent(QKeyEvent* aEvent)
{
    // There is no cancel button: Escape does not close the dialog.
    if (aEvent->key() == Qt::Key_Escape) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TFavForm::ButtonOkClick()
{
    if (!FFavourite) {
        accept();
        return;
    }
    const QString name = ui->EditBeschreibung->text();
    const QString mac = ui->MaskEditMAC->Text();
    // Both checks come before anything is written, so a refused OK leaves the
    // favourite as it was and the dialog open with what the user typed.
    TRouzelFavouriteItem::CheckMac(mac);
    if (FNameCheck)
        FNameCheck(name, FFavourite);
    const QTime time = ui->JvTimeEditSchedule->time();
    FFavourite->SetName(name);
    FFavourite->SetMAC(mac);
    FFavourite->SetSendOnStart(ui->CheckBoxSendOnStartup->isChecked());
    FFavourite->SetSendOnSchedule(ui->CheckBoxSendOnSchedule->isChecked());
    FFavourite->SetSchedule(TimeToFraction(QTime(time.hour(), time.minute())));
    accept();
}
