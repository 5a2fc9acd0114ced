// Program entry. A silent start runs the start-up sequence with a console view
// and never loads the GUI libraries; a window is loaded only when needed.
#include "core/WakeSession.h"
#include "platform/Exception.h"

#include <QByteArray>
#include <QLibrary>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

class TConsoleView final : public IWakeView
{
public:
    void ShowMacText(const QString&) override {}
    void ShowOutputText(const QString&) override {}
    void ShowStatusText(const QString&) override {}
};

void WriteLine(const QString& aText)
{
    std::fputs(aText.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// Errors that end the start-up follow the error box's "." rule.
void WriteError(const QString& aMessage)
{
    WriteLine(MessageWithFullStop(aMessage));
}

bool HasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

using TRunWindowed = int (*)(int*, char**, TWakeSession*, const QString*);

int RunWindowed(int& argc, char** argv, TWakeSession* aSession, const QString* aStartupError)
{
    QLibrary gui(ProgramDirectory() + QStringLiteral("rouzel_gui"));
    auto run = reinterpret_cast<TRunWindowed>(gui.resolve("RouzelRunWindowed"));
    if (!run) {
        WriteError(QStringLiteral("The window module could not be loaded: %1").arg(gui.errorString()));
        std::fputs("Wake a machine from the command line: rouzel -silent -mac 00:11:22:33:44:55\n", stderr);
        return 1;
    }
    return run(&argc, argv, aSession, aStartupError);
}

} // namespace

int main(int argc, char** argv)
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails like any refused write
#endif
    TStartPara::SetCommandLine(argc, argv);
    const TStartPara params;
    if (!params.Silent())
        return RunWindowed(argc, argv, nullptr, nullptr);

    TConsoleView view;
    TWakeSession session(view);
    try {
        session.Startup(params);
    } catch (const Exception& e) {
        if (HasDisplay()) {
            const QString message = e.Message();
            return RunWindowed(argc, argv, &session, &message);
        }
        WriteError(e.Message());
        return 1;
    }
    // Transport texts end in a line break of their own.
    for (const QString& error : session.SendErrors())
        WriteLine(error.trimmed());
    return session.SendErrors().isEmpty() ? 0 : 1;
}
