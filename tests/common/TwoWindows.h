#pragma once

#include "core/session/WakeSession.h"
#include "core/settings/uStartPara.h"

#include "RecordingView.h"

#include <QTemporaryDir>
#include <memory>

// Sessions over one folder, as two windows (or two processes) have them; a
// base of the tests of changes made as transactions on the files.
class TTwoWindows
{
protected:
    std::unique_ptr<QTemporaryDir> FDir;
    TNullView FView;

    QString File(const char* aName) const { return FDir->filePath(QString::fromLatin1(aName)); }
    // A window started over the folder.
    std::unique_ptr<TWakeSession> Window()
    {
        auto session = std::make_unique<TWakeSession>(FView, FDir->path());
        session->Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
        return session;
    }
};
