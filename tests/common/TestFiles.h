#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtTest>

// Whole-file writes and reads for setting up and checking the files under test.
inline void WriteFile(const QString& aPath, const QByteArray& aData)
{
    QFile f(aPath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(aData), aData.size());
}

// Empty when the file is missing.
inline QByteArray ReadFile(const QString& aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
