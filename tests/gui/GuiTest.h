#pragma once

#include "gui/main/ErrorBox.h"
#include "gui/widgets/MacEdit.h"
#include "gui/main/RouzelApplication.h"
#include "core/remote/ProbeFactory.h"
#include "UdpReceiver.h"
#include "gui/dialogs/uFavoriten.h"
#include "gui/main/uMain.h"
#include "gui/dialogs/uSettings.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

// Answers the message boxes without a modal loop and keeps what they said.
class TRecordingBoxes final : public IMessageBoxes
{
public:
    QStringList Errors;
    QStringList Questions;
    QStringList Warnings;
    QList<TConfirmDefault> Defaults; // of the questions asked
    QList<bool> Answers;             // for the next questions, in order
    void ShowError(QWidget*, const QString& aText) override { Errors.append(aText); }
    bool Confirm(QWidget*, const QString& aQuestion, TConfirmDefault aDefault) override
    {
        Questions.append(aQuestion);
        Defaults.append(aDefault);
        return Answers.isEmpty() ? false : Answers.takeFirst();
    }
    void ShowWarning(QWidget*, const QString& aText) override { Warnings.append(aText); }
    void Clear()
    {
        Errors.clear();
        Questions.clear();
        Defaults.clear();
        Warnings.clear();
        Answers.clear();
    }
};

inline TRecordingBoxes& Boxes()
{
    static TRecordingBoxes boxes;
    return boxes;
}

// A program directory of its own whose settings send to a loopback receiver.
class TProgramDir
{
public:
    QTemporaryDir Dir;

    QString Path() const { return Dir.path() + u'/'; }
    QString File(const char* aName) const { return Dir.filePath(QString::fromLatin1(aName)); }
    void Write(const char* aName, const QByteArray& aData) const
    {
        QFile f(File(aName));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(aData);
    }
    QByteArray Read(const char* aName) const
    {
        QFile f(File(aName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool Exists(const char* aName) const { return QFile::exists(File(aName)); }
    void PointAt(const TUdpReceiver& aReceiver, const QByteArray& aExtra = QByteArray()) const
    {
        Write("settings.ini",
              "[settings]\nlanguage=en\nhost=127.0.0.1\nport=" + QByteArray::number(aReceiver.Port()) + "\n" + aExtra);
    }
};

// Runs aAction once the modal loop that the next call opens is running; the
// action finds the dialog as the active modal widget, active as for a user.
inline void WhenModal(std::function<void(QDialog*)> aAction)
{
    QTimer::singleShot(0, qApp, [aAction] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog) {
            dialog->activateWindow();
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("the dialog did not become active");
        }
        aAction(dialog);
    });
}

// The three long-lived windows as the program makes them, in its order.
inline std::unique_ptr<TMainform> CreateWindows(const TProgramDir& aDir)
{
    auto mainform = std::make_unique<TMainform>(aDir.Path());
    auto* favForm = new TFavForm(mainform.get());
    auto* formSettings = new TFormSettings(mainform.get());
    mainform->SetDialogs(favForm, formSettings);
    return mainform;
}

// Shown and active, so the menu's shortcuts and the focus work as for a user.
inline bool ShowActive(QWidget* aWindow)
{
    aWindow->show();
    aWindow->activateWindow();
    return QTest::qWaitForWindowActive(aWindow);
}

// A click as the platform delivers it: to the window, which hands it to the
// widget under the pointer. QTest's clicks on a widget skip the window, and
// with it the focus guard, which watches the press on its way in.
inline void ClickThroughWindow(QWidget* aWidget)
{
    QWindow* window = aWidget->window()->windowHandle();
    // A user clicks in the window that holds the focus, which the platform
    // has active too (a popup closed before may have left it otherwise).
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(window, Qt::LeftButton, {},
                      window->mapFromGlobal(aWidget->mapToGlobal(aWidget->rect().center())));
}

// The windowed program's application object, so errors take the real way to
// the (recorded) error box.
#define ROUZEL_GUI_TEST_MAIN(TestObject)                                                                               \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TRouzelApplication application(argc, argv);                                                                    \
        ApplyAquaGraphite(application);                                                                                \
        SetMessageBoxes(&Boxes());                                                                                     \
        SetMachineProbeFactory(nullptr); /* no probing unless a test asks */                                           \
        TRouzelApplication::setQuitOnLastWindowClosed(false);                                                          \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
