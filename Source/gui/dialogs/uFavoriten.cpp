#include "gui/dialogs/uFavoriten.h"

#include "core/favourites/FavouriteGroups.h"
#include "core/machines/MachineProbe.h"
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
    connect(ui->EditGroups, &QLineEdit::textEdited, this,
            [this](const QString& aText) { FGroupCompletions->setStringList(GroupCompletions(aText, FGroupChoices)); });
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
    ui->EditGroups->setText(GroupsText(FFavourite->Groups()));
    FGroupCompletions->setStringList(GroupCompletions(QString(), FGroupChoices));
    ui->SpinRepeat->setValue(FFavourite->Repeat().value_or(0));
    ui->EditBeschreibung->setFocus();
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
    const QString password = ui->EditPassword->text();
    TRouzelFavouriteItem::CheckPassword(password);
    const std::optional<quint16> port = TRouzelFavouriteItem::CheckPort(ui->EditPort->text());
    CheckMachineAddress(ui->EditAddress->text());
    const QString relay = ui->EditRelay->text().trimmed();
    const QString shutdown = ui->EditShutdown->text().trimmed();
    CheckSshDestination(QStringLiteral("Relay"), relay);
    CheckSshDestination(QStringLiteral("Shutdown"), shutdown);
    if (FNameCheck)
        FNameCheck(name, FFavourite);
    const QTime time = ui->JvTimeEditSchedule->time();
    FFavourite->SetName(name);
    FFavourite->SetMAC(mac);
    FFavourite->SetSendOnStart(ui->CheckBoxSendOnStartup->isChecked());
    FFavourite->SetSendOnSchedule(ui->CheckBoxSendOnSchedule->isChecked());
    FFavourite->SetSchedule(TimeToFraction(QTime(time.hour(), time.minute())));
    FFavourite->SetHost(ui->EditHost->text().trimmed());
    FFavourite->SetPort(port);
    FFavourite->SetPassword(password);
    FFavourite->SetAddress(ui->EditAddress->text().trimmed());
    FFavourite->SetRelay(relay);
    FFavourite->SetShutdown(shutdown);
    FFavourite->SetShutdownCommand(ui->EditShutdownCommand->text().trimmed());
    FFavourite->SetGroups(GroupsOfText(ui->EditGroups->text()));
    // 0 shows "as settings".
    FFavourite->SetRepeat(ui->SpinRepeat->value() > 0 ? std::optional<int>(ui->SpinRepeat->value()) : std::nullopt);
    accept();
}
