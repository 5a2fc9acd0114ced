#include "core/session/WakeSession.h"
#include "platform/text/TimeText.h"

#include "RecordingView.h"
#include "TestFiles.h"
#include "UdpReceiver.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QDateTime At(int h, int m, int s = 0, int day = 15)
{
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

} // namespace

// The schedule against an injected clock: one check per new minute, and the
// favourites whose time of day lies within a minute of the check minute.
class TestSchedule : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    TUdpReceiver FReceiver;
    QDateTime FNow;

    void WriteFile(const char* aName, const QByteArray& aData)
    {
        ::WriteFile(FDir.filePath(QString::fromLatin1(aName)), aData);
    }

    // A session whose favourites are scheduled at the given times (HH:mm:ss).
    std::unique_ptr<TWakeSession> MakeSession(TRecordingView& aView, const QStringList& aTimes)
    {
        QByteArray favourites;
        for (int i = 0; i < aTimes.size(); ++i)
            favourites += QStringLiteral("[fav%1]\nMAC=00:00:00:00:00:0%1\nSendOnSchedule=1\nSchedule=%2\n")
                              .arg(i + 1)
                              .arg(aTimes[i])
                              .toUtf8();
        WriteFile("Favourites.ini", favourites);
        auto session = std::make_unique<TWakeSession>(aView, FDir.path());
        session->Startup(TStartPara(QStringList{u"rouzel"_s}));
        session->SetClock([this] { return FNow; });
        return session;
    }

private slots:
    void init()
    {
        WriteFile("settings.ini", "[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n");
        FReceiver.Receive(10);
    }

    void minutesBetween_data()
    {
        QTest::addColumn<QDateTime>("a");
        QTest::addColumn<QDateTime>("b");
        QTest::addColumn<qint64>("minutes");
        QTest::newRow("same") << At(10, 30) << At(10, 30) << qint64(0);
        QTest::newRow("59.999 s") << At(10, 30) << At(10, 30, 59).addMSecs(999) << qint64(0);
        QTest::newRow("60 s") << At(10, 30) << At(10, 31) << qint64(1);
        QTest::newRow("order does not matter") << At(10, 31) << At(10, 30) << qint64(1);
        QTest::newRow("across midnight") << At(23, 59, 30, 15) << At(0, 0, 29, 16) << qint64(0);
        // Before the first check the last one counts as day zero, 30 December 1899.
        QTest::newRow("day zero") << At(10, 30) << QDateTime()
                                  << QDate(1899, 12, 30).daysTo(QDate(2026, 12, 15)) * 1440 + 10 * 60 + 30;
    }
    void minutesBetween()
    {
        QFETCH(QDateTime, a);
        QFETCH(QDateTime, b);
        QFETCH(qint64, minutes);
        QCOMPARE(TWakeSession::MinutesBetween(a, b), minutes);
    }

    // Ticks every two seconds across a span of wall-clock time; which favourites go out when.
    void ticks_data()
    {
        QTest::addColumn<QStringList>("schedules");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QStringList>("expected"); // "HH:mm fav" per send
        QTest::newRow("on the minute") << QStringList{u"10:30:00"_s} << At(10, 28, 1) << 240
                                       << QStringList{u"10:30 1"_s};
        QTest::newRow("seconds in the schedule: two minutes")
            << QStringList{u"10:30:30"_s} << At(10, 28, 1) << 240 << QStringList{u"10:30 1"_s, u"10:31 1"_s};
        QTest::newRow("just after midnight")
            << QStringList{u"00:00:30"_s} << At(23, 58, 1) << 240 << QStringList{u"00:00 1"_s, u"00:01 1"_s};
        QTest::newRow("just before midnight")
            << QStringList{u"23:59:30"_s} << At(23, 58, 1) << 240 << QStringList{u"23:59 1"_s};
        QTest::newRow("started inside the minute")
            << QStringList{u"10:30:00"_s} << At(10, 30, 45) << 60 << QStringList{u"10:30 1"_s};
        QTest::newRow("two at once, list order") << QStringList{u"10:30:00"_s, u"10:30:00"_s} << At(10, 29, 59) << 10
                                                 << QStringList{u"10:30 1"_s, u"10:30 2"_s};
        QTest::newRow("other minutes") << QStringList{u"10:29:00"_s, u"10:31:00"_s} << At(10, 30, 0) << 50
                                       << QStringList{};
    }
    void ticks()
    {
        QFETCH(QStringList, schedules);
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(QStringList, expected);
        TRecordingView view;
        auto session = MakeSession(view, schedules);
        QStringList sends;
        for (int s = 0; s <= seconds; s += 2) {
            FNow = start.addSecs(s);
            const qsizetype before = view.MacHistory.size();
            session->ScheduleTick();
            for (qsizetype i = before; i < view.MacHistory.size(); ++i)
                sends.append(session->LastTimeCheck().time().toString(QStringLiteral("HH:mm")) + u' ' +
                             view.MacHistory[i].right(1));
        }
        QCOMPARE(sends, expected);
        QCOMPARE(FReceiver.Receive().size(), expected.size());
    }

    // The minute is checked once: a favourite moved into the minute already
    // checked is not sent that day, and the one sent is not sent again.
    void onlyOneCheckPerMinute()
    {
        TRecordingView view;
        auto session = MakeSession(view, {u"10:30:00"_s, u"11:00:00"_s});
        FNow = At(10, 30, 1);
        session->ScheduleTick();
        QCOMPARE(view.MacHistory, QStringList{u"00:00:00:00:00:01"_s});
        TRouzelFavouriteItem& moved = (*session->Favourites())[1];
        QCOMPARE(moved.Name(), QStringLiteral("fav2"));
        moved.SetSchedule(TimeToFraction(QTime(10, 30)));
        FNow = At(10, 30, 59);
        session->ScheduleTick();
        QCOMPARE(view.MacHistory, QStringList{u"00:00:00:00:00:01"_s});
        QCOMPARE(session->LastTimeCheck(), QDateTime(QDate(2026, 12, 15), QTime(10, 30), Qt::UTC));
        FNow = At(10, 31, 1); // the next minute is checked, and neither lies within it
        session->ScheduleTick();
        QCOMPARE(view.MacHistory, QStringList{u"00:00:00:00:00:01"_s});
        QCOMPARE(session->LastTimeCheck(), QDateTime(QDate(2026, 12, 15), QTime(10, 31), Qt::UTC));
    }

    void clockSetForwardAndBack()
    {
        const auto checked = [](int h, int m) { return QDateTime(QDate(2026, 12, 15), QTime(h, m), Qt::UTC); };
        TRecordingView view;
        auto session = MakeSession(view, {u"10:30:00"_s, u"11:00:00"_s, u"11:30:00"_s, u"10:32:00"_s});
        FNow = At(10, 29, 59);
        session->ScheduleTick();
        QCOMPARE(session->LastTimeCheck(), checked(10, 29));
        // Forward an hour: the next tick checks the new minute; the skipped hour gets no check.
        FNow = At(11, 30, 1);
        session->ScheduleTick();
        QCOMPARE(view.MacHistory, QStringList{u"00:00:00:00:00:03"_s});
        QCOMPARE(session->LastTimeCheck(), checked(11, 30));
        // Back an hour: the repeated hour is checked again.
        FNow = At(10, 30, 3);
        session->ScheduleTick();
        QCOMPARE(view.MacHistory, QStringList({u"00:00:00:00:00:03"_s, u"00:00:00:00:00:01"_s}));
        QCOMPARE(session->LastTimeCheck(), checked(10, 30));
        FNow = At(10, 31, 10);
        session->ScheduleTick();
        QCOMPARE(session->LastTimeCheck(), checked(10, 31));
        // Back by 30 s into the minute before: no check until 60 s after the
        // start of the last check minute, so 10:30 is not sent again.
        for (const QDateTime& t : {At(10, 30, 40), At(10, 31, 0), At(10, 31, 59)}) {
            FNow = t;
            session->ScheduleTick();
            QCOMPARE(session->LastTimeCheck(), checked(10, 31));
        }
        FNow = At(10, 32, 0);
        session->ScheduleTick();
        QCOMPARE(session->LastTimeCheck(), checked(10, 32));
        QCOMPARE(view.MacHistory,
                 QStringList({u"00:00:00:00:00:03"_s, u"00:00:00:00:00:01"_s, u"00:00:00:00:00:04"_s}));
        QCOMPARE(FReceiver.Receive().size(), 3);
    }

    // The status text names the check minute, not the moment of the tick
    // (in the long time format of the C locale the tests run under).
    void statusTextBeforeSend()
    {
        TRecordingView view;
        auto session = MakeSession(view, {u"10:30:00"_s});
        FNow = At(10, 30, 2);
        session->ScheduleTick();
        QCOMPARE(view.Statuses,
                 QStringList({u"MinutesBetween: 0Send: 10:30:00"_s, u"Packet sent to 00:00:00:00:00:01"_s}));
    }

    // A failed scheduled send reaches the view with the favourite and the
    // reason, so a window can notify; a good one does not.
    void failedSendIsReported()
    {
        // Not an address of this machine: the bind fails and nothing is sent.
        WriteFile("settings.ini",
                  "[settings]\nboundIp=192.0.2.1\nhost=127.0.0.1\nport=" + QByteArray::number(FReceiver.Port()) + "\n");
        TRecordingView view;
        auto session = MakeSession(view, {u"10:30:00"_s});
        FNow = At(10, 30, 2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^fav1: ")));
        session->ScheduleTick();
        QCOMPARE(view.ScheduleFailures.size(), 1);
        QVERIFY2(view.ScheduleFailures[0].startsWith(QStringLiteral("fav1: ")), qPrintable(view.ScheduleFailures[0]));
        QCOMPARE(view.ScheduleFailures[0], QStringLiteral("fav1: ") + session->SendErrors().back().trimmed());
        QCOMPARE(view.Status, session->SendErrors().back());
    }

    void goodSendIsNotReportedAsFailed()
    {
        TRecordingView view;
        auto session = MakeSession(view, {u"10:30:00"_s});
        FNow = At(10, 30, 2);
        session->ScheduleTick();
        QCOMPARE(view.ScheduleFailures, QStringList());
    }

    // A favourite the packet builder rejects ends the check at that favourite.
    void builderErrorEndsCheck()
    {
        WriteFile("Favourites.ini", "[a]\nMAC=00:00:00:00:00:01\nSendOnSchedule=1\nSchedule=10:30:00\n"
                                    "[b]\nMAC=00-00-00-00-00-02\nSendOnSchedule=1\nSchedule=10:30:00\n"
                                    "[c]\nMAC=00:00:00:00:00:03\nSendOnSchedule=1\nSchedule=10:30:00\n");
        TRecordingView view;
        TWakeSession session(view, FDir.path());
        session.Startup(TStartPara(QStringList{u"rouzel"_s}));
        session.SetClock([this] { return FNow; });
        FNow = At(10, 30, 1);
        QVERIFY_THROWS_EXCEPTION(Exception, session.ScheduleTick());
        QCOMPARE(view.MacHistory, QStringList({u"00:00:00:00:00:01"_s, u"00-00-00-00-00-02"_s}));
        QCOMPARE(view.Statuses.last(), QStringLiteral("MinutesBetween: 0Send: 10:30:00"));
        FNow = At(10, 30, 3); // that minute gets no second check
        session.ScheduleTick();
        QCOMPARE(view.MacHistory.size(), 2);
    }
};

QTEST_APPLESS_MAIN(TestSchedule)
#include "test_Schedule.moc"
