#pragma once

#include "gui/dialogs/EditDialog.h"
#include "core/settings/uConfig.h"

#include <memory>

namespace Ui {
class TFormSettings;
}

// The modal dialog for the bound address (typed, or picked from this
// machine's addresses), the host, the port and the wake on every interface.
// It copies the fields into the settings only on OK; the caller saves them.
class TFormSettings : public TEditDialog
{
    Q_OBJECT

public:
    explicit TFormSettings(QWidget* aParent = nullptr);
    ~TFormSettings() override;

    TConfig* Config() const { return FConfig; }
    void SetConfig(TConfig* aValue) { FConfig = aValue; }
    // Without a tray the tray setting cannot be turned on, and says why.
    void SetTrayAvailable(bool aAvailable);
    // Start at login is the autostart entry, not a key: given and read apart.
    void SetStartAtLogin(bool aValue) { FStartAtLogin = aValue; }
    bool StartAtLogin() const { return FStartAtLogin; }

private slots:
    void ButtonOkClick();
    void ButtonDefaultsClick();
    void EditBoundIpChange();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    // The address of a listed entry, or the text as typed.
    QString BoundIpText() const;
    void NameComboField();

    std::unique_ptr<Ui::TFormSettings> ui;
    TConfig* FConfig = nullptr;
    bool FTrayAvailable = true;
    bool FStartAtLogin = false;
};
