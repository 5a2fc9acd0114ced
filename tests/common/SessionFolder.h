#pragma once

#include "TestFiles.h"
#include "UdpReceiver.h"

#include <QFile>
#include <QTemporaryDir>

// A settings folder whose settings.ini sends to a receiver on loopback; a
// base of the test classes that run sessions over it.
class TSessionFolder
{
protected:
    QTemporaryDir FDir;
    TUdpReceiver FReceiver;

    void WriteFile(const char* aName, const QByteArray& aData)
    {
        ::WriteFile(FDir.filePath(QString::fromLatin1(aName)), aData);
    }
    void PointAtReceiver(const QByteArray& aExtra = QByteArray())
    {
        WriteFile("settings.ini",
                  "[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n" + aExtra);
    }
    // Before each test: no favourites, and nothing left at the receiver.
    void ResetFolder()
    {
        QFile::remove(FDir.filePath(QStringLiteral("Favourites.ini")));
        PointAtReceiver();
        FReceiver.Receive(10);
    }
};
