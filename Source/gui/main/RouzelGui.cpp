// The windowed program, loaded by the entry only when a window is needed.
#include "gui/main/RouzelGui.h"

#include "cli/Output.h"
#include "gui/dbus/BusService.h"
#include "gui/main/ErrorBox.h"
#include "gui/main/FirstPaintExit.h"
#include "gui/main/FontWarmUp.h"
#include "gui/tray/InstanceServer.h"
#include "gui/main/RouzelApplication.h"
#include "platform/text/Catalog.h"
#include "platform/system/ProgramPaths.h"
#include "platform/system/Log.h"
#include "gui/main/uMain.h"

#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <cstdio>
#include <memory>

namespace {

// Only the sizes a title bar and a task bar show: the window system is handed
// every size the icon holds, and the large ones are nearly all of its pixels.
// Decoded as PNG outright: with the format left to be found, or even named,
// the reader first asks every image plugin whether it can read the file,
// which loads them all (and their libraries) at each start.
QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QImageReader reader(QStringLiteral(":/icons/rouzel-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void ExitAfterFirstPaint(QWidget* aWindow)
{
    aWindow->installEventFilter(new TFirstPaintExit(aWindow));
}

// The socket of the window on this settings folder; empty where there can be
// none (no runtime folder, or one that is not safely ours).
QString InstanceSocketPath()
{
    const QString folder = InstanceSocketFolder();
    if (folder.isEmpty())
        return QString();
    QString error;
    if (!PrepareSocketFolder(folder, error)) {
        qCWarning(RouzelLog).noquote() << folder + QStringLiteral(": ") + error;
        return QString();
    }
    return folder + InstanceSocketName(ConfigDirectory());
}

} // namespace

TMainform* CreateMainformOverSilentStart(const TSilentStartFailure& aFailure)
{
    auto* mainform = new TMainform(*aFailure.Session);
    if (aFailure.Texts)
        aFailure.Texts->ShowTo(*mainform);
    return mainform;
}

bool UserStyleRequested(const QStringList& aArguments)
{
    if (!qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE"))
        return true;
    // Qt reads "--style" as "-style", and the name may follow "=".
    for (qsizetype i = 1; i < aArguments.size(); ++i) {
        const QString& argument = aArguments[i];
        if ((argument == u"-style" || argument == u"--style") && i + 1 < aArguments.size())
            return true;
        if (argument.startsWith(u"-style=") || argument.startsWith(u"--style="))
            return true;
    }
    return false;
}

extern "C" Q_DECL_EXPORT int RouzelRunWindowed(int* argc, char** argv, const TSilentStartFailure* aFailure,
                                               TFavouritesPrefetch* aPrefetch)
{
    // Read before QApplication takes its own options out of argv.
    QStringList arguments;
    for (int i = 0; i < *argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const bool userStyle = UserStyleRequested(arguments);

    // One window per user and folder: a later start hands its command line to
    // it and ends. Silent starts never get here; -new-instance opts out.
    const TStartPara params;
    const QString socketPath = params.NewInstance() ? QString() : InstanceSocketPath();
    bool languageChosen = false;
    // Claimed before the window is made: of two starts at once, one opens it.
    TLocalListener listener;
    QString noListener; // why later starts cannot hand over to this window
    for (int attempt = 0; !socketPath.isEmpty() && attempt < 3; ++attempt) {
        const TLocalListener::TClaim claim = listener.Claim(socketPath);
        if (claim == TLocalListener::TClaim::Failed)
            noListener = listener.ErrorText();
        // The window over a failed silent start is shown whatever runs.
        if (claim != TLocalListener::TClaim::Taken || aFailure)
            break;
        // A refusal is told in the stored language.
        if (!languageChosen)
            UseLanguage(QString());
        languageChosen = true;
        QString error;
        switch (HandOverToRunning(socketPath, EncodeHandOver(HandOverOf(params)), error)) {
        case THandOverResult::Done:
            return 0;
        case THandOverResult::Failed:
            WriteMessage(MessageWithFullStop(error));
            return 1;
        case THandOverResult::NoneRunning:
            break; // it ended since: claim again
        }
    }

    std::jthread fonts = StartFontWarmUp();
    TRouzelApplication application(*argc, argv);
    // The main window ends the program when it closes (see its closeEvent).
    TRouzelApplication::setQuitOnLastWindowClosed(false);
    TRouzelApplication::setApplicationName(ApplicationTitle);
    // Wayland matches the window to the installed desktop entry (and its icon) by this id.
    TRouzelApplication::setDesktopFileName(QStringLiteral("org.rouzel.Rouzel"));
    TRouzelApplication::setWindowIcon(ProgramIcon());
    if (!userStyle && !ApplyAquaGraphite(application))
        MessageBoxes().ShowWarning(nullptr, QStringLiteral("The style \"Aqua Graphite\" was not found."));

    // A refused catalog is reported in a box, as every message of the windows.
    SetCatalogWarningHandler(
        [](const QString& aText) { MessageBoxes().ShowWarning(QApplication::activeWindow(), aText); });
    // The silent start has already chosen the stored language.
    if (!aFailure && !languageChosen)
        UseLanguage(QString());
    InstallCatalogTranslator(new TCatalogTranslator(&application));

    if (fonts.joinable())
        fonts.join();
    if (!noListener.isEmpty())
        qCWarning(RouzelLog).noquote() << gettext(
                                              QStringLiteral("Later starts cannot hand over to this window and open "
                                                             "windows of their own: %1: %2"))
                                              .arg(socketPath, noListener);
    std::unique_ptr<TMainform> mainform;
    if (aFailure)
        mainform.reset(CreateMainformOverSilentStart(*aFailure));
    else
        mainform = std::make_unique<TMainform>(ConfigDirectory(), aPrefetch);
    // Serves later starts from here on, also while an error box waits.
    TInstanceServer server(std::move(listener));
    QObject::connect(&server, &TInstanceServer::HandedOver, mainform.get(), &TMainform::HandOver);
    // Other programs reach it over the session bus.
    TBusService bus(*mainform);
    if (aFailure)
        ShowDefaultError(aFailure->Error);
    mainform->SetTrayStart(params.Tray());
    // The favourite and settings dialogs are made when first opened.
    if (!mainform->StartsHidden())
        mainform->show();
    // For the start-up benchmark: end as soon as the window is first painted,
    // without the teardown, as its reference program does.
    if (qEnvironmentVariableIsSet("ROUZEL_QUIT_WHEN_SHOWN"))
        ExitAfterFirstPaint(mainform.get());
    TRouzelApplication::exec();
    return 0;
}
