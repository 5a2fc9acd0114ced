#include "core/remote/RemoteRunner.h"
#include "core/session/RelayBatch.h"

#include <QtTest>

#include <chrono>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

// The start-up's relayed commands run side by side for different
// destinations, in turn for one, and report in the order given.
class TestRelayBatch : public QObject
{
    Q_OBJECT

private slots:
    void destinationsSideBySide()
    {
        TRelayBatch batch;
        std::mutex lock;
        QStringList ran;  // in the order the calls ended
        QStringList told; // in the order the outcomes came
        const auto call = [&](const QString& aName, int aMs, bool aFails) {
            return [&, aName, aMs, aFails] {
                std::this_thread::sleep_for(std::chrono::milliseconds(aMs));
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    ran.append(aName);
                }
                if (aFails)
                    throw ERelayException(aName + u" failed"_s);
            };
        };
        const auto done = [&](const QString& aName) {
            return [&, aName](bool aDone, const QString& aError) {
                told.append(aName + (aDone ? u" ok"_s : u": "_s + aError));
            };
        };
        // A dead relay first: each of its commands takes long and fails.
        batch.Add(u"dead"_s, call(u"dead1"_s, 800, true), done(u"dead1"_s));
        batch.Add(u"a"_s, call(u"a1"_s, 50, false), done(u"a1"_s));
        batch.Add(u"dead"_s, call(u"dead2"_s, 800, true), done(u"dead2"_s));
        batch.Add(u"a"_s, call(u"a2"_s, 10, false), done(u"a2"_s));
        batch.Add(u"b"_s, call(u"b1"_s, 10, true), done(u"b1"_s));
        QVERIFY(!batch.IsEmpty());
        batch.Run();
        QVERIFY(batch.IsEmpty());
        QCOMPARE(told, (QStringList{u"dead1: dead1 failed"_s, u"a1 ok"_s, u"dead2: dead2 failed"_s, u"a2 ok"_s,
                                    u"b1: b1 failed"_s}));
        // The other relays' commands ended while the dead one's still ran,
        // and each relay's in its order.
        QCOMPARE(ran.size(), 5);
        QVERIFY2(ran.indexOf(u"a2"_s) < ran.indexOf(u"dead1"_s), qPrintable(ran.join(u' ')));
        QVERIFY2(ran.indexOf(u"b1"_s) < ran.indexOf(u"dead1"_s), qPrintable(ran.join(u' ')));
        QVERIFY(ran.indexOf(u"a1"_s) < ran.indexOf(u"a2"_s));
        QVERIFY(ran.indexOf(u"dead1"_s) < ran.indexOf(u"dead2"_s));
    }
};

QTEST_GUILESS_MAIN(TestRelayBatch)
#include "test_RelayBatch.moc"
