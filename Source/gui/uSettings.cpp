/*
 * Fills the dialog's fields from the TConfig it was handed and writes them back on OK. Cancelling
 * leaves the config alone, and so does the defaults button, which only refills the fields until OK
 * is pressed. The config has to be set before the dialog is shown; without one the fields are not
 * filled and OK merely closes.
 */
#include "uSettings.h"

#include "platform/Catalog.h"
#include "platform/SysUtils.h"
#include "ui_uSettings.h"

#include <QKeyEvent>
#include <QShowEvent>

TFormSettings::TFormSettings(QWidget* aParent) : TEditDialog(aParent), ui(std::make_unique<Ui::TFormSettings>())
{
    ui->setupUi(this);
    FixWindow();
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFormSettings::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ButtonDefaults, &QPushButton::clicked, this, &TFormSettings::ButtonDefaultsClick);
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::Retranslate()
{
    ui->retranslateUi(this);
}

void TFormSettings::FormShow()
{
    if (!FConfig)
        return;
    ui->EditBoundIp->setText(FConfig->BoundIp());
    ui->EditHost->setText(FConfig->Host());
    ui->EditPort->setText(QString::number(FConfig->Port()));
    ui->EditBoundIp->setFocus();
}

void TFormSettings::ButtonOkClick()
{
    if (FConfig) {
        FConfig->SetBoundIp(ui->EditBoundIp->text());
        FConfig->SetHost(ui->EditHost->text());
        // Text that is not a number gives the default port instead of an error.
        FConfig->SetPort(StrToIntDef(ui->EditPort->text(), TConfig::DefaultPort));
    }
    accept();
}

void TFormSettings::ButtonDefaultsClick()
{
    ui->EditBoundIp->setText(QString());
    ui->EditHost->setText(TConfig::DefaultHost);
    ui->EditPort->setText(QString::number(TConfig::DefaultPort));
}
