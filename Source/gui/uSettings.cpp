#include "uSettings.h"

#include "platform/Catalog.h"
#include "platform/SysUtils.h"
#include "ui_uSettings.h"

#include <QKeyEvent>
#include <QShowEvent>

TFormSettings::TFormSettings(QWidget* aParent) : QDialog(aParent), ui(std::make_unique<Ui::TFormSettings>())
{
    ui->setupUi(this);
    FLanguage = CurrentLanguage();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFormSettings::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ButtonDefaults, &QPushButton::clicked, this, &TFormSettings::ButtonDefaultsClick);
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::Retranslate()
{
    ui->retranslateUi(this);
    FLanguage = CurrentLanguage();
}

void TFormSettings::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        Retranslate();
    QDialog::changeEvent(aEvent);
}

void TFormSettings::showEvent(QShowEvent* aEvent)
{
    if (!aEvent->spontaneous())
        FormShow();
    QDialog::showEvent(aEvent);
}

void TFormSettings::hideEvent(QHideEvent* aEvent)
{
    // Centred over the main window the first time, then back where it was left.
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(aEvent);
}

void TFormSettings::FormShow()
{
    if (FLanguage != CurrentLanguage())
        Retranslate();
    if (!FConfig)
        return;
    ui->EditBoundIp->setText(FConfig->BoundIp());
    ui->EditHost->setText(FConfig->Host());
    ui->EditPort->setText(QString::number(FConfig->Port()));
    ui->EditBoundIp->setFocus();
}

void TFormSettings::keyPressEvent(QKeyEvent* aEvent)
{
    // There is no cancel button: Escape does not close the dialog.
    if (aEvent->key() == Qt::Key_Escape) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TFormSettings::ButtonOkClick()
{
    if (FConfig) {
        FConfig->SetBoundIp(ui->EditBoundIp->text());
        FConfig->SetHost(ui->EditHost->text());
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
