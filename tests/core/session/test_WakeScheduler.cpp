#include "core/session/FavouritesStore.h"
#include "core/session/WakeScheduler.h"
#include "core/session/Waker.h"
#include "core/settings/uConfig.h"
#include "platform/text/TimeText.h"

#include "RecordingView.h"
#include "SessionFolder.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QDateTime At(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 15), QTime(h, m, s));
}

std::unique_ptr<TRouzelFavouriteItem> Scheduled(const QString& aName, const QString& aMac, const QString& aTime)
{
    auto item = std::make_unique<TRouzelFavouriteItem>(aName);
    item->SetMAC(aMac);
    item->SetSendOnSchedule(true);
    item->SetSchedule(TimeToFraction(QTime::fromString(aTime, u"HH:mm"_s)));
    return item;
}

} // namespace

// The schedule over a store and a waker of its own, no session around
// them: each check takes the favourites as the store holds them then.
class TestWakeScheduler : public QObject, protected TSessionFolder
{
    Q_OBJECT

    QDateTime FNow;

private slots:
    void init() { ResetFolder(); }

    // A favourite another window scheduled is sent in its minute once the
    // store has taken the file in; one deleted is not sent again when the
    // clock goes back over its minute, while one still there is.
    void checksTakeTheStoreAsItIsThen()
    {
        WriteFile("Favourites.ini", "[A]\nMAC=00:11:22:33:44:01\nSendOnSchedule=1\nSchedule=10:30:00\n");
        const TConfig config(FDir.filePath(u"settings.ini"_s));
        TFavouritesStore store(FDir.filePath(u"Favourites.ini"_s));
        TRecordingView view;
        TWaker waker(view);
        waker.SetConfig(&config);
        TWakeScheduler scheduler(store, waker);
        scheduler.SetClock([this] { return FNow; });

        // Before the store has read its file, a check sends nothing.
        FNow = At(10, 30, 5);
        scheduler.Tick();
        QVERIFY(view.MacHistory.isEmpty());

        store.Load();
        FNow = At(10, 31, 5);
        scheduler.Tick();
        QVERIFY(view.MacHistory.isEmpty());
        {
            TFavouritesStore other(FDir.filePath(u"Favourites.ini"_s));
            other.Load();
            other.Change(
                [](TRouzelFavouriteList& aList) { aList.Add(Scheduled(u"B"_s, u"00:11:22:33:44:02"_s, u"10:32"_s)); });
        }
        QVERIFY(store.ReloadIfChanged());
        FNow = At(10, 32, 1);
        scheduler.Tick();
        QCOMPARE(view.MacHistory, QStringList{u"00:11:22:33:44:02"_s});

        // Back to 10:30: A's minute comes again; then B's, after B is gone.
        FNow = At(10, 30, 1);
        scheduler.Tick();
        store.Delete(u"B"_s);
        FNow = At(10, 32, 30);
        scheduler.Tick();
        QCOMPARE(scheduler.LastTimeCheck().time(), QTime(10, 32));
        QCOMPARE(view.MacHistory, (QStringList{u"00:11:22:33:44:02"_s, u"00:11:22:33:44:01"_s}));
        QCOMPARE(FReceiver.Receive().size(), 2);
        QVERIFY(waker.SendErrors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWakeScheduler)
#include "test_WakeScheduler.moc"
