#pragma once

#include <QApplication>

// A control that may refuse to hand the focus to another control of its
// window (the masked fields while they hold an edited, incomplete text).
class IFocusGuard
{
public:
    virtual ~IFocusGuard() = default;
    // Raises when the focus must stay; the event that would move it is dropped.
    virtual void CheckLeave() = 0;
};

// The windowed program's application object. Its notify is the default error
// handler: an error that leaves an event handler is shown in the error box and
// the program goes on.
class TRouzelApplication : public QApplication
{
    Q_OBJECT

public:
    TRouzelApplication(int& argc, char** argv);
    bool notify(QObject* aReceiver, QEvent* aEvent) override;
};

// Fusion with our "Aqua Graphite" style sheet; false when the sheet is missing.
bool ApplyAquaGraphite(QApplication& aApplication);
