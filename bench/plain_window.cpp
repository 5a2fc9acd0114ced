// The floor of the windowed start: the main window's widgets (a menu bar,
// three group boxes, a MAC field, a button, a list with its header, the output
// field and a status bar), each made plainly, with none of the program's own
// work. Timed by winstart.py beside qtwin, it shows what having these widgets
// costs before any of it is Rouzel's.
#include "gui/main/FirstPaintExit.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("QtPlainWin"));
    for (const char* title : {"&File", "F&avourites", "&Tools", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    auto* machine = new QGroupBox(QStringLiteral("MAC address"), central);
    auto* machineColumn = new QVBoxLayout(machine);
    machineColumn->addWidget(new QLabel(QStringLiteral("Rouzel"), machine));
    auto* mac = new QLineEdit(machine);
    mac->setInputMask(QStringLiteral("HH:HH:HH:HH:HH:HH;_"));
    machineColumn->addWidget(mac);
    machineColumn->addWidget(new QPushButton(QStringLiteral("WAKE"), machine));
    auto* favourites = new QGroupBox(QStringLiteral("Favourites"), central);
    auto* list = new QTreeView(favourites);
    list->setUniformRowHeights(true);
    list->setRootIsDecorated(false);
    auto* model = new QStandardItemModel(0, 5, list);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("MAC"), QStringLiteral("Start"),
                                      QStringLiteral("Daily"), QStringLiteral("Time")});
    list->setModel(model);
    (new QVBoxLayout(favourites))->addWidget(list);
    auto* output = new QGroupBox(QStringLiteral("Output"), central);
    (new QVBoxLayout(output))->addWidget(new QPlainTextEdit(output));
    column->addWidget(machine);
    column->addWidget(favourites);
    column->addWidget(output);
    window.setCentralWidget(central);
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.resize(569, 416);
    // For the peak-memory run; winstart.py stops the program itself.
    TFirstPaintExit exitAfterPaint;
    if (qEnvironmentVariableIsSet("ROUZEL_QUIT_WHEN_SHOWN"))
        window.installEventFilter(&exitAfterPaint);
    window.show();
    return app.exec();
}
