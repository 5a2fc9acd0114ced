#include "gui/main/RouzelApplication.h"

#include "gui/main/ErrorBox.h"
#include "gui/widgets/FocusGuard.h"

#include <QFile>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>

TRouzelApplication::TRouzelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows are laid out for Tahoma; where it is missing, a condensed
    // sans of about its width keeps the captions inside their controls.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                                QStringLiteral("Arial Narrow")});
    // Every window's default font, also where a style sheet breaks the
    // propagation of a window's font to its children.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    installEventFilter(new TFocusGuardFilter(this));
}

bool TRouzelApplication::notify(QObject* aReceiver, QEvent* aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (...) {
        HandleCurrentException();
    }
    return true;
}

bool ApplyAquaGraphite(QApplication& aApplication)
{
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        aApplication.setStyle(fusion);
    QFile sheet(QStringLiteral(":/style/AquaGraphite.qss"));
    if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    aApplication.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    return true;
}
