#pragma once

#include <QString>

// What stands at a path itself: a link is not followed (lstat).
struct TPathEntry
{
    enum TKind
    {
        None, // nothing there, or nothing we may look at
        RegularFile,
        Directory,
        Other // a link, a pipe, a socket, a device
    };
    TKind Kind = None;
    qint64 Size = 0;
    qint64 ModifiedMs = 0; // since the epoch

    static TPathEntry At(const QString& aPath);
};

// Removes the name at aPath, of aKind as At saw it: a folder only when it is
// empty, a link and not what it points to. True when the name is gone, also
// when it was already.
bool RemovePathEntry(const QString& aPath, TPathEntry::TKind aKind);

// Whether this process may make files in aFolder.
bool FolderWritable(const QString& aFolder);
