#include "gui/widgets/FocusGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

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

// The focused control, when it guards its focus.
IFocusGuard* FocusGuard()
{
    return dynamic_cast<IFocusGuard*>(QApplication::focusWidget());
}

// Tab and Shift+Tab move the focus as QWidget::event moves it: without Ctrl or Alt.
bool MovesFocus(const QKeyEvent& aEvent)
{
    const int key = aEvent.key();
    return (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
           !(aEvent.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

// A press reaches the window before Qt hands it to the widget under the
// pointer and moves the focus there; so the widget is found here as Qt will
// find it. While a popup is open the press is the popup's; should it reach
// a window after the popup closed, it comes here again.
void CheckPress(QWindow* aWindow, const QMouseEvent& aEvent)
{
    QWidget* focus = QApplication::focusWidget();
    IFocusGuard* guard = FocusGuard();
    if (!guard || QApplication::activePopupWidget() || focus->window()->windowHandle() != aWindow)
        return;
    QWidget* pressed = QWidget::mouseGrabber();
    if (!pressed)
        pressed = focus->window()->childAt(aEvent.position().toPoint());
    QWidget* target = ClickFocusTarget(pressed ? pressed : focus->window());
    if (target && target != focus && target->window() == focus->window())
        guard->CheckLeave();
}

} // namespace

bool TFocusGuardFilter::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    switch (aEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (aWatched->isWindowType() && aEvent->spontaneous())
            CheckPress(static_cast<QWindow*>(aWatched), *static_cast<QMouseEvent*>(aEvent));
        break;
    case QEvent::KeyPress:
        // The key on its way to the focused control, which would hand the focus on.
        // Its window's focus, not the application's: a window the system has not
        // made active again (no window manager) still gets its keys.
        if (auto* widget = qobject_cast<QWidget*>(aWatched);
            widget && widget == widget->window()->focusWidget() && MovesFocus(*static_cast<QKeyEvent*>(aEvent)))
            if (auto* guard = dynamic_cast<IFocusGuard*>(widget))
                guard->CheckLeave();
        break;
    default:
        break;
    }
    return QObject::eventFilter(aWatched, aEvent);
}
