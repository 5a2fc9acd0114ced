#pragma once

#include <QApplication>

// The windowed program's application object. Its notify is the default error
// handler: an error that leaves an event handler or filter is shown in the
// error box and the program goes on. The focus guard (see FocusGuard.h) is
// installed on it.
class TRouzelApplication : public QApplication
{
    Q_OBJECT

public:
    TRouzelApplication(int& argc, char** argv);
    bool notify(QObject* aReceiver, QEvent* aEvent) override;
};

// Fusion with our "Aqua Graphite" style sheet; false when the sheet is missing.
bool ApplyAquaGraphite(QApplication& aApplication);
