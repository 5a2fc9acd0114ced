#include "gui/dialogs/EditDialog.h"

#include "platform/text/Catalog.h"

#include <QKeyEvent>
#include <QShowEvent>

void TEditDialog::FixWindow()
{
    FLanguage = CurrentLanguage();
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
}

void TEditDialog::RetranslateNow()
{
    Retranslate();
    FLanguage = CurrentLanguage();
}

void TEditDialog::changeEvent(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateNow();
    QDialog::changeEvent(aEvent);
}

void TEditDialog::showEvent(QShowEvent* aEvent)
{
    if (!aEvent->spontaneous()) {
        if (FLanguage != CurrentLanguage())
            RetranslateNow();
        FormShow();
    }
    QDialog::showEvent(aEvent);
}

void TEditDialog::hideEvent(QHideEvent* aEvent)
{
    // Centred over the main window the first time, then back where it was left.
    setAttribute(Qt::WA_Moved);
    QDialog::hideEvent(aEvent);
}

void TEditDialog::keyPressEvent(QKeyEvent* aEvent)
{
    // Escape cancels, as the title bar's close button does. A focused button
    // takes Enter itself; Enter from any other control presses nothing.
    const int key = aEvent->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        aEvent->accept();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}
