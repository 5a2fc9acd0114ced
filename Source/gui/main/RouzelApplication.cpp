#include "gui/main/RouzelApplication.h"

#include "gui/main/ErrorBox.h"

#include <QFile>
#include <QFont>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {

// The widget a click on aWidget would give the focus to, found as Qt finds it:
// the first enabled widget upwards (within its window) that takes focus by click.
QWidget* ClickFocusTarget(QWidget* aWidget)
{
    for (QWidget* w = aWidget; w; w = w->parentWidget()) {
        QWidget* f = w;
        while (f->focusProxy())
            f = f->focusProxy();
        if (w->isEnabled() && (f->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
            return f;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// Qt moves the focus for a mouse press before any filter sees the press, so
// a refusing control is asked here, before the press is delivered.
void CheckFocusGuard(QObject* aReceiver, QEvent* aEvent)
{
    const QEvent::Type type = aEvent->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) || !aEvent->spontaneous() ||
        !aReceiver->isWidgetType())
        return;
    QWidget* focus = QApplication::focusWidget();
    auto* guard = dynamic_cast<IFocusGuard*>(focus);
    if (!guard)
        return;
    QWidget* target = ClickFocusTarget(static_cast<QWidget*>(aReceiver));
    if (target && target != focus && target->window() == focus->window())
        guard->CheckLeave();
}

} // namespace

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
}

bool TRouzelApplication::notify(QObject* aReceiver, QEvent* aEvent)
{
    try {
        CheckFocusGuard(aReceiver, aEvent);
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
