#pragma once

#include <QObject>

// A control that may refuse to hand the focus to another control of its
// window (the masked fields while they hold an edited, incomplete text).
class IFocusGuard
{
public:
    virtual ~IFocusGuard() = default;
    // Raises when the focus must stay; the event that would move it is dropped.
    virtual void CheckLeave() = 0;
};

// Installed on the application, asks the focused control before Tab or a
// click moves the focus away from it. Its refusal leaves the filter as an
// exception, which the application's one error handler shows; the event
// goes no further.
class TFocusGuardFilter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
};
