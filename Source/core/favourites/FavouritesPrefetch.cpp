#include "core/favourites/FavouritesPrefetch.h"

#include <QThread>
#include <system_error>

TFavouritesPrefetch::TFavouritesPrefetch(QString aFileName) : FFileName(std::move(aFileName))
{
    // Qt takes the first thread that makes a QObject as its main thread, and
    // the read makes one (its QFile), maybe before the application exists:
    // that first thread must be this one.
    QThread::currentThread();
    try {
        FThread = std::jthread([this] {
            auto list = std::make_unique<TRouzelFavouriteList>();
            // Taken before reading: a write while we read shows as a change next time.
            const TFileStamp stamp = TFileStamp::Of(FFileName);
            try {
                list->LoadFromFile(FFileName);
            } catch (...) {
                return;
            }
            FStamp = stamp;
            FList = std::move(list);
        });
    } catch (const std::system_error&) {
        // No thread to spare: the start-up reads the file as ever.
    }
}

void TFavouritesPrefetch::Wait()
{
    if (FThread.joinable())
        FThread.join();
}

std::unique_ptr<TRouzelFavouriteList> TFavouritesPrefetch::Take(const QString& aFileName, TFileStamp& aStamp)
{
    Wait();
    if (!FList || aFileName != FFileName)
        return nullptr;
    aStamp = FStamp;
    return std::move(FList);
}
