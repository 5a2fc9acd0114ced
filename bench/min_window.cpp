// The reference for the windowed start: the smallest Qt Widgets program that
// shows a main window, quitting as soon as it is shown (as rouzel does when
// ROUZEL_QUIT_WHEN_SHOWN is set).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Hello"), &window));
    window.resize(569, 416);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
