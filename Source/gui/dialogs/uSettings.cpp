/*
 * Carries settings between a TConfig and the dialog's fields: FormShow fills the fields,
 * ButtonOkClick writes them back, and the defaults button touches the fields alone, so Cancel
 * leaves the config as it was. The config is a plain pointer that may be null; it, the tray flag
 * and the start-at-login flag have to be set before FormShow runs. Every change of the address
 * text runs EditBoundIpChange, which greys the all-interfaces box while an address is set.
 */
#include "gui/dialogs/uSettings.h"

#include "platform/text/Catalog.h"
#include "platform/net/NetInterfaces.h"
#include "platform/text/IntegerText.h"
#include "ui_uSettings.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

TFormSettings::TFormSettings(QWidget* aParent) : TEditDialog(aParent), ui(std::make_unique<Ui::TFormSettings>())
{
    ui->setupUi(this);
    FixWindow();
    NameComboField();
    connect(ui->ButtonOk, &QPushButton::clicked, this, &TFormSettings::ButtonOkClick);
    connect(ui->ButtonAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->ButtonDefaults, &QPushButton::clicked, this, &TFormSettings::ButtonDefaultsClick);
    // Completing as one types would turn 10.0.0.1 into a listed 10.0.0.10.
    ui->EditBoundIp->setCompleter(nullptr);
    connect(ui->EditBoundIp, &QComboBox::editTextChanged, this, &TFormSettings::EditBoundIpChange);
    // A picked entry leaves only its address in the field: that is what is stored.
    connect(ui->EditBoundIp, &QComboBox::activated, this,
            [this](int aIndex) { ui->EditBoundIp->setEditText(ui->EditBoundIp->itemData(aIndex).toString()); });
}

// Defined here, where Ui::TFormSettings is complete; the header only declares it, and unique_ptr
// needs the whole type to delete it.
TFormSettings::~TFormSettings() = default;

void TFormSettings::Retranslate()
{
    ui->retranslateUi(this);
    // The accessible name is a copy of the label's text, so it has to be taken again after the
    // label changes language.
    NameComboField();
}

void TFormSettings::NameComboField()
{
    // The buddy names the combo box; a screen reader lands in its text field.
    if (QLineEdit* field = ui->EditBoundIp->lineEdit())
        field->setAccessibleName(ui->LabelBoundIp->text());
}

void TFormSettings::FormShow()
{
    if (!FConfig)
        return;
    // The same dialog can be shown repeatedly; without this the addresses would be appended again
    // each time.
    ui->EditBoundIp->clear();
    for (const TInterfaceAddress& address : InterfaceAddresses())
        ui->EditBoundIp->addItem(address.Address + QStringLiteral(" (") + address.Interface + u')', address.Address);
    // The list may be wider than the field: IPv6 entries are long.
    ui->EditBoundIp->view()->setMinimumWidth(ui->EditBoundIp->view()->sizeHintForColumn(0) + 24);
    // Set after the list is filled: the first item added to an empty combo box becomes current and
    // would replace this text.
    ui->EditBoundIp->setEditText(FConfig->BoundIp());
    ui->EditHost->setText(FConfig->Host());
    ui->EditPort->setText(QString::number(FConfig->Port()));
    ui->CheckBoxAllInterfaces->setChecked(FConfig->AllInterfaces());
    ui->CheckBoxTray->setChecked(FConfig->Tray() && FTrayAvailable);
    ui->CheckBoxTray->setEnabled(FTrayAvailable);
    ui->CheckBoxTray->setToolTip(
        FTrayAvailable ? QString()
                       : gettext(QStringLiteral("This desktop shows no system tray: closing the window ends Rouzel.")));
    ui->CheckBoxNotify->setChecked(FConfig->Notify());
    ui->CheckBoxAutostart->setChecked(FStartAtLogin);
    ui->SpinRepeat->setValue(FConfig->Repeat());
    ui->SpinRepeatInterval->setValue(FConfig->RepeatInterval());
    // Called outright, as setEditText signals only when the text really changes.
    EditBoundIpChange();
    ui->EditBoundIp->setFocus();
}

void TFormSettings::ButtonOkClick()
{
    if (FConfig) {
        FConfig->SetBoundIp(BoundIpText());
        FConfig->SetHost(ui->EditHost->text());
        FConfig->SetPort(StrToIntDef(ui->EditPort->text(), TConfig::DefaultPort));
        FConfig->SetAllInterfaces(ui->CheckBoxAllInterfaces->isChecked());
        // Without a tray the stored choice stays for a desktop that has one.
        if (FTrayAvailable)
            FConfig->SetTray(ui->CheckBoxTray->isChecked());
        FConfig->SetNotify(ui->CheckBoxNotify->isChecked());
        FConfig->SetRepeat(ui->SpinRepeat->value());
        FConfig->SetRepeatInterval(ui->SpinRepeatInterval->value());
    }
    // Kept in the dialog, not the config; the caller reads it through StartAtLogin() once the
    // dialog is accepted.
    FStartAtLogin = ui->CheckBoxAutostart->isChecked();
    accept();
}

void TFormSettings::SetTrayAvailable(bool aAvailable)
{
    FTrayAvailable = aAvailable;
}

// Tray, notification, autostart and repeat fields keep their values.
void TFormSettings::ButtonDefaultsClick()
{
    ui->EditBoundIp->setEditText(QString());
    ui->EditHost->setText(TConfig::DefaultHost);
    ui->EditPort->setText(QString::number(TConfig::DefaultPort));
    ui->CheckBoxAllInterfaces->setChecked(false);
}

QString TFormSettings::BoundIpText() const
{
    const QString text = ui->EditBoundIp->currentText();
    const int listed = ui->EditBoundIp->findText(text, Qt::MatchExactly);
    return listed >= 0 ? ui->EditBoundIp->itemData(listed).toString() : text;
}

void TFormSettings::EditBoundIpChange()
{
    const bool bound = !BoundIpText().isEmpty();
    // Greying keeps the tick, and OK still stores it.
    ui->CheckBoxAllInterfaces->setEnabled(!bound);
    ui->CheckBoxAllInterfaces->setToolTip(
        bound ? gettext(QStringLiteral("A bound IP address is set: the packet leaves from that address alone."))
              : QString());
}
