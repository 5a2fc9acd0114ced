#pragma once

#include "core/uConfig.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormSettings;
}

// The modal dialog for the bound address, the host and the port. It copies
// the fields into the settings only on OK; the caller saves them.
class TFormSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TFormSettings(QWidget* aParent = nullptr);
    ~TFormSettings() override;

    TConfig* Config() const { return FConfig; }
    void SetConfig(TConfig* aValue) { FConfig = aValue; }

protected:
    void showEvent(QShowEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private slots:
    void ButtonOkClick();
    void ButtonDefaultsClick();

private:
    void FormShow();
    void Retranslate();

    std::unique_ptr<Ui::TFormSettings> ui;
    TConfig* FConfig = nullptr;
    QString FLanguage;
};
