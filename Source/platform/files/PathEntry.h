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
    bool Ours = false;     // owned by this process's user
    int Permissions = 0;   // the mode's permission bits, 0777 at most

    static TPathEntry At(const QString& aPath);
};

// Removes the name at aPath, of aKind as At saw it: a folder only when it is
// empty, a link and not what it points to. True when the name is gone, also
// when it was already.
bool RemovePathEntry(const QString& aPath, TPathEntry::TKind aKind);

// Whether this process may make files in aFolder.
bool FolderWritable(const QString& aFolder);

// Makes the folder aPath (not its parents) with aPermissions; true when it
// was made or a name was there already, which the caller then checks with At.
// Otherwise errno tells why.
bool MakeFolder(const QString& aPath, int aPermissions);
// Sets the permission bits of what aPath names; errno tells why not.
bool SetPermissions(const QString& aPath, int aPermissions);
// The user this process runs as.
qint64 CurrentUserId();
