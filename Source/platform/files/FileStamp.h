#pragma once

#include <QString>

// What the file system tells of a file without reading it. Every save
// renames a new file into place, so any save by anyone changes the inode,
// and a hand edit in place changes the size or the time.
struct TFileStamp
{
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    quint64 Device = 0;
    quint64 Inode = 0;

    static TFileStamp Of(const QString& aFileName);
    bool operator==(const TFileStamp&) const = default;
};
