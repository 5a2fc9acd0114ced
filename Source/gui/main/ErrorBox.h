#pragma once

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

// The button Enter presses in a question: No where the answer Yes cannot be undone.
enum class TConfirmDefault
{
    Yes,
    No
};

// Every message box of the windows goes through here, so tests can answer
// without a modal loop.
class IMessageBoxes
{
public:
    virtual ~IMessageBoxes() = default;
    // The application's error box; aText is shown as given.
    virtual void ShowError(QWidget* aParent, const QString& aText) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool Confirm(QWidget* aParent, const QString& aQuestion, TConfirmDefault aDefault) = 0;
    bool Confirm(QWidget* aParent, const QString& aQuestion)
    {
        return Confirm(aParent, aQuestion, TConfirmDefault::Yes);
    }
    virtual void ShowWarning(QWidget* aParent, const QString& aText) = 0;
};

IMessageBoxes& MessageBoxes();
// Replaces the boxes; nullptr brings back the real ones.
void SetMessageBoxes(IMessageBoxes* aBoxes);

// The boxes as the real implementation shows them.
std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* aParent, const QString& aText);
std::unique_ptr<QMessageBox> CreateConfirmBox(QWidget* aParent, const QString& aQuestion,
                                              TConfirmDefault aDefault = TConfirmDefault::Yes);
std::unique_ptr<QMessageBox> CreateWarningBox(QWidget* aParent, const QString& aText);

// The application's default error handler: the message with the "." rule in
// the error box over the active window.
void ShowDefaultError(const QString& aMessage);
// For a catch (...) block: shows the error being handled.
void HandleCurrentException();

// The application title, the caption of the error box.
inline const QString ApplicationTitle = QStringLiteral("Rouzel");
