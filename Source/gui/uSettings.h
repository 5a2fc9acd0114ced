#pragma once

#include "EditDialog.h"
#include "core/uConfig.h"

#include <memory>

namespace Ui {
class TFormSettings;
}

// The modal dialog for the bound address, the host and the port. It copies
// the fields into the settings only on OK; the caller saves them.
class TFormSettings : public TEditDialog
{
    Q_OBJECT

public:
    explicit TFormSettings(QWidget* aParent = nullptr);
    ~TFormSettings() override;

    TConfig* Config() const { return FConfig; }
    void SetConfig(TConfig* aValue) { FConfig = aValue; }

private slots:
    void ButtonOkClick();
    void ButtonDefaultsClick();

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    std::unique_ptr<Ui::TFormSettings> ui;
    TConfig* FConfig = nullptr;
};
