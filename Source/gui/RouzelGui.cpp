// The windowed program, loaded by the entry only when a window is needed.
#include "ErrorBox.h"
#include "RouzelApplication.h"
#include "platform/Catalog.h"
#include "platform/SysUtils.h"
#include "uFavoriten.h"
#include "uMain.h"
#include "uSettings.h"

#include <QIcon>
#include <QTimer>
#include <memory>

namespace {

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/rouzel-%1.png").arg(size));
    return icon;
}

} // namespace

// aSession == nullptr: the normal start. Otherwise a silent start raised
// aStartupError in its start-up: the window comes up over that session, shows
// the error and stays open; nothing is sent again.
extern "C" Q_DECL_EXPORT int RouzelRunWindowed(int* argc, char** argv, TWakeSession* aSession,
                                               const QString* aStartupError)
{
    TRouzelApplication application(*argc, argv);
    TRouzelApplication::setApplicationName(ApplicationTitle);
    // Wayland matches the window to the installed desktop entry (and its icon) by this id.
    TRouzelApplication::setDesktopFileName(QStringLiteral("org.rouzel.Rouzel"));
    TRouzelApplication::setWindowIcon(ProgramIcon());
    if (!ApplyAquaGraphite(application))
        MessageBoxes().ShowWarning(nullptr, QStringLiteral("The style \"Aqua Graphite\" was not found."));

    // A refused catalog is reported in a box, as every message of the windows.
    SetCatalogWarningHandler(
        [](const QString& aText) { MessageBoxes().ShowWarning(QApplication::activeWindow(), aText); });
    // The silent start has already chosen the stored language.
    if (!aSession)
        UseLanguage(QString());
    InstallCatalogTranslator(new TCatalogTranslator(&application));

    std::unique_ptr<TMainform> mainform;
    if (aSession) {
        mainform = std::make_unique<TMainform>(*aSession);
        if (aStartupError)
            ShowDefaultError(*aStartupError);
    } else {
        mainform = std::make_unique<TMainform>(ProgramDirectory());
    }
    auto* favForm = new TFavForm(mainform.get());
    auto* formSettings = new TFormSettings(mainform.get());
    mainform->SetDialogs(favForm, formSettings);
    mainform->show();
    // For the start-up benchmark: end once the window is up, as its reference program does.
    if (qEnvironmentVariableIsSet("ROUZEL_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &application, &QCoreApplication::quit);
    TRouzelApplication::exec();
    return 0;
}
