// The reference for the windowed start: the smallest Qt Widgets program that
// shows a main window, ending as soon as the window is first painted (as
// rouzel does when ROUZEL_QUIT_WHEN_SHOWN is set), without the teardown.
#include "gui/main/FirstPaintExit.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(569, 416);
    TFirstPaintExit exitAfterPaint;
    window.installEventFilter(&exitAfterPaint);
    window.show();
    return app.exec();
}
