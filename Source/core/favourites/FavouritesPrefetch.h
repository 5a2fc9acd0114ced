#pragma once

#include "core/favourites/uRouzelFavourite.h"
#include "platform/files/FileStamp.h"

#include <QString>
#include <memory>
#include <thread>

// The favourites file read on a thread of its own while the window is being
// built, so that a long list costs the start little more than the window
// does. The start-up takes the list from here in place of reading the file.
class TFavouritesPrefetch
{
public:
    explicit TFavouritesPrefetch(QString aFileName);
    TFavouritesPrefetch(const TFavouritesPrefetch&) = delete;
    TFavouritesPrefetch& operator=(const TFavouritesPrefetch&) = delete;

    // The list as read and the file's stamp taken before the read, once; null
    // when the read failed or was of another file. The caller then reads the
    // file itself, so that a fault is reported in the language chosen meanwhile
    // and at its place in the start.
    std::unique_ptr<TRouzelFavouriteList> Take(const QString& aFileName, TFileStamp& aStamp);
    // Until the read is done.
    void Wait();

private:
    const QString FFileName;
    std::unique_ptr<TRouzelFavouriteList> FList;
    TFileStamp FStamp;
    std::jthread FThread; // last: joined before the rest goes
};
