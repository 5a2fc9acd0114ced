#pragma once

#include <QDialog>
#include <QString>

// What the two long-lived editing dialogs share: a fixed size, no default
// key (Enter clicks only a focused button), Escape as Cancel, retranslation before a
// showing when the language has changed, and a place remembered between
// showings.
class TEditDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;

protected:
    // Call after setupUi.
    void FixWindow();
    virtual void Retranslate() = 0;
    // Fills the controls each time the dialog is shown.
    virtual void FormShow() = 0;

    void showEvent(QShowEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;

private:
    void RetranslateNow();

    QString FLanguage;
};
