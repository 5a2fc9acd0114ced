/*
 * Sends the program's message boxes through one replaceable IMessageBoxes, the real boxes unless
 * SetMessageBoxes has put in another. A caught exception goes from HandleCurrentException to
 * ShowDefaultError, which logs the text and calls ShowError on the current implementation. The
 * replacement is held by plain pointer and not owned, so it must stay alive until it is replaced.
 */
#include "gui/main/ErrorBox.h"

#include "platform/system/Exception.h"
#include "platform/system/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace {

class TRealMessageBoxes final : public IMessageBoxes
{
public:
    void ShowError(QWidget* aParent, const QString& aText) override { CreateErrorBox(aParent, aText)->exec(); }
    bool Confirm(QWidget* aParent, const QString& aQuestion, TConfirmDefault aDefault) override
    {
        // Escape counts as No, the box's only button with a rejecting role, so true needs a real
        // Yes.
        return CreateConfirmBox(aParent, aQuestion, aDefault)->exec() == QMessageBox::Yes;
    }
    void ShowWarning(QWidget* aParent, const QString& aText) override { CreateWarningBox(aParent, aText)->exec(); }
};

TRealMessageBoxes GRealBoxes;
IMessageBoxes* GBoxes = &GRealBoxes;

std::unique_ptr<QMessageBox> CreateBox(QWidget* aParent, QMessageBox::Icon aIcon, const QString& aText,
                                       QMessageBox::StandardButtons aButtons)
{
    auto box = std::make_unique<QMessageBox>(aIcon, ApplicationTitle, aText, aButtons, aParent);
    // The default format guesses, and would render a message containing something like <b>x</b> as
    // markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

} // namespace

IMessageBoxes& MessageBoxes()
{
    return *GBoxes;
}

void SetMessageBoxes(IMessageBoxes* aBoxes)
{
    GBoxes = aBoxes ? aBoxes : &GRealBoxes;
}

std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* aParent, const QString& aText)
{
    return CreateBox(aParent, QMessageBox::Critical, aText, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> CreateConfirmBox(QWidget* aParent, const QString& aQuestion, TConfirmDefault aDefault)
{
    auto box = CreateBox(aParent, QMessageBox::Question, aQuestion, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(aDefault == TConfirmDefault::No ? QMessageBox::No : QMessageBox::Yes);
    return box;
}

std::unique_ptr<QMessageBox> CreateWarningBox(QWidget* aParent, const QString& aText)
{
    return CreateBox(aParent, QMessageBox::Warning, aText, QMessageBox::Ok);
}

void ShowDefaultError(const QString& aMessage)
{
    // A modal dialog blocks the other windows, so the box belongs over it; with no active window
    // either, the parent stays null.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    const QString text = MessageWithFullStop(aMessage);
    // The box leaves no trace once it is closed (a refused save, a failed
    // scheduled wake); the log keeps one.
    qCWarning(RouzelLog).noquote() << text;
    MessageBoxes().ShowError(parent, text);
}

void HandleCurrentException()
{
    try {
        // Throws the exception being handled again so the clauses below can sort it by type; with
        // none in flight this would call std::terminate.
        throw;
    } catch (const Exception& e) {
        ShowDefaultError(e.Message());
    } catch (const std::exception& e) {
        // what() gives bytes, read here in the local encoding.
        ShowDefaultError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowDefaultError(QStringLiteral("Unknown error"));
    }
}
