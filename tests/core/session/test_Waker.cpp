#include "core/session/Waker.h"
#include "core/settings/uConfig.h"

#include "ExpectException.h"
#include "RecordingView.h"
#include "SessionFolder.h"

#include <QtTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<TRouzelFavouriteItem> Favourite(const QString& aName, const QString& aMac, const QString& aHost = {})
{
    auto item = std::make_unique<TRouzelFavouriteItem>(aName);
    item->SetMAC(aMac);
    item->SetHost(aHost);
    return item;
}

} // namespace

// The waker alone, with settings of its own and no session around it.
class TestWaker : public QObject, protected TSessionFolder
{
    Q_OBJECT

    QString SettingsFile() const { return FDir.filePath(u"settings.ini"_s); }

private slots:
    void init() { ResetFolder(); }

    // A failure of the caller's own amid a batch comes after the send
    // errors of the wakes before it, as if each had been sent at once, and
    // is what the status shows; what waited in the batch has left by then.
    void callersErrorAfterTheBatchsErrors()
    {
        // Only loopback is up in the suite's namespace: no route to 10.9.9.9.
        TUdpClient alone;
        alone.SetBroadcastEnabled(true);
        const QString refusal = RaisedMessage<ESocketError>([&] {
                                    alone.Broadcast(QByteArray(102, '\xff'), 9, u"10.9.9.9"_s);
                                }).value_or(QString());
        QVERIFY(!refusal.isEmpty());
        const TConfig config(SettingsFile());
        TRecordingView view;
        TWaker waker(view);
        waker.SetConfig(&config);
        const auto near = Favourite(u"Near"_s, u"00:11:22:33:44:01"_s);
        const auto far = Favourite(u"Far"_s, u"00:11:22:33:44:02"_s, u"10.9.9.9"_s);
        waker.BeginBatch();
        QVERIFY(waker.WakeUp(near->MAC(), near.get()));
        waker.WakeUp(far->MAC(), far.get());
        waker.ReportError(u"No favourite is named \"x\"."_s);
        QCOMPARE(waker.SendErrors(), (QStringList{refusal, u"No favourite is named \"x\"."_s}));
        QCOMPARE(view.Status, u"No favourite is named \"x\"."_s);
        QCOMPARE(view.Woken, QStringList{u"Near"_s});
        QCOMPARE(FReceiver.Receive().size(), 1);
        waker.EndBatch();
        QCOMPARE(waker.SendErrors().size(), 2);
        // After the batch, each send opens its own socket again.
        QVERIFY(waker.WakeUp(near->MAC(), near.get()));
        QCOMPARE(FReceiver.Receive().size(), 1);
    }

    // The waker reads the settings it was given at each send, so a reload
    // of theirs (another window's save) takes effect at the next wake.
    void sendsFollowTheSettingsReloaded()
    {
        TConfig config(SettingsFile());
        TRecordingView view;
        TWaker waker(view);
        waker.SetConfig(&config);
        QVERIFY(waker.WakeUp(u"00:11:22:33:44:01"_s));
        QCOMPARE(FReceiver.Receive().size(), 1);
        TUdpReceiver other;
        const QString staged = SettingsFile() + u".new"_s;
        ::WriteFile(staged, "[settings]\nhost=127.0.0.1\nport=" + QByteArray::number(other.Port()) + "\n");
        QCOMPARE(std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(SettingsFile()).constData()), 0);
        QVERIFY(config.ReloadIfChanged());
        QVERIFY(waker.WakeUp(u"00:11:22:33:44:02"_s));
        QCOMPARE(other.Receive().size(), 1);
        QVERIFY(FReceiver.Receive(50).isEmpty());
        QVERIFY(waker.SendErrors().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWaker)
#include "test_Waker.moc"
