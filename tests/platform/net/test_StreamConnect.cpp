/*
 * Tries stream connections to listeners that accept, refuse or stay silent, and checks which
 * result each attempt ends in. A TStreamConnect starts its attempt when constructed; Result may
 * already be final then, or Pending, in which case Wait carries it on for a limited time.
 * ConnectsWithin folds the same attempt into a yes or no. Descriptors are watched along the way:
 * an attempt holds one while pending and none once it is settled.
 */
#include "platform/net/StreamConnect.h"

#include "LoopbackPorts.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/un.h>

namespace {

// aPort is in host order; SetPort does the conversion.
TSocketAddress Loopback(quint16 aPort)
{
    TSocketAddress address = TSocketAddress::FromNumeric(QStringLiteral("127.0.0.1"));
    address.SetPort(aPort);
    return address;
}

// A local socket that listens at aAddress while it lives.
class TLocalListener
{
public:
    // A failure does not throw: it leaves FListening false, so a test has to ask Listening before
    // it relies on the socket. listen is reached only if bind succeeded.
    explicit TLocalListener(const TSocketAddress& aAddress)
    {
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FListening = ::bind(FFd, static_cast<const sockaddr*>(aAddress.Data()), socklen_t(aAddress.Size())) == 0 &&
                     ::listen(FFd, 4) == 0;
    }
    // Closing frees an abstract name at once, but the file that bind made for a path stays until
    // its directory is removed.
    ~TLocalListener() { ::close(FFd); }
    bool Listening() const { return FListening; }

private:
    int FFd = -1;
    bool FListening = false;
};

} // namespace

class TestStreamConnect : public QObject
{
    Q_OBJECT

private slots:
    void accepted()
    {
        const TLoopbackListener listener;
        QVERIFY(listener.Number() != 0);
        TStreamConnect attempt(Loopback(listener.Number()));
        // A connection over loopback may be complete at once or still under way, so both are right
        // here; Wait has to settle either into Connected.
        QVERIFY(attempt.Result() == TStreamConnect::Connected || attempt.Result() == TStreamConnect::Pending);
        QCOMPARE(attempt.Wait(5000), TStreamConnect::Connected);
        // Once connected, the attempt holds no descriptor any more: it tells whether a connection
        // is possible and does not hand one over.
        QCOMPARE(attempt.Fd(), -1);
        QVERIFY(ConnectsWithin(Loopback(listener.Number()), 5000));
    }

    // Refused is an answer of the host, told apart from an acceptance.
    void refused()
    {
        const quint16 port = ClosedLoopbackPort();
        QVERIFY(port != 0);
        TStreamConnect attempt(Loopback(port));
        // A refusal can already be known after construction, and then there is nothing to wait
        // for.
        if (attempt.Result() == TStreamConnect::Pending)
            attempt.Wait(5000);
        QCOMPARE(attempt.Result(), TStreamConnect::Refused);
        QCOMPARE(attempt.Fd(), -1);
        QVERIFY(!ConnectsWithin(Loopback(port), 5000));
    }

    // A host that never answers leaves the attempt pending, and the wait
    // ends with its time.
    void unanswered()
    {
        const TLoopbackListener silent(true);
        QVERIFY(silent.Number() != 0);
        TStreamConnect attempt(Loopback(silent.Number()));
        QCOMPARE(attempt.Result(), TStreamConnect::Pending);
        // While pending, the descriptor is open, so a caller can watch it.
        QVERIFY(attempt.Fd() >= 0);
        QCOMPARE(attempt.Wait(100), TStreamConnect::Pending);
        QVERIFY(!ConnectsWithin(Loopback(silent.Number()), 100));
        // Moved, the attempt keeps its socket; the one left behind has none.
        TStreamConnect moved(std::move(attempt));
        QVERIFY(moved.Fd() >= 0);
        QCOMPARE(moved.Result(), TStreamConnect::Pending);
    }

    void noAddress()
    {
        // Braces are needed: with round brackets the line would declare a function instead of an
        // object.
        const TStreamConnect attempt{TSocketAddress()};
        QCOMPARE(attempt.Result(), TStreamConnect::Failed);
        QVERIFY(!ConnectsWithin(TSocketAddress(), 100));
    }

    // The display check's local sockets: a path, and Linux's abstract names.
    void localSockets()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("X0")));
        // Nothing is bound at the path yet, so the attempt must fail rather than wait for someone
        // to appear.
        QVERIFY(!ConnectsWithin(TSocketAddress::Local(path, false), 1000));
        {
            const TLocalListener listener(TSocketAddress::Local(path, false));
            QVERIFY(listener.Listening());
            QVERIFY(ConnectsWithin(TSocketAddress::Local(path, false), 1000));
            // The same bytes as an abstract name are another address, so the listener at the path
            // must not answer.
            QVERIFY(!ConnectsWithin(TSocketAddress::Local(path, true), 1000));
        }
        // Abstract names are shared by the whole network namespace, not kept apart by directories;
        // the process number keeps runs at the same time from meeting.
        const QByteArray name = "rouzel-test-" + QByteArray::number(QCoreApplication::applicationPid());
        const TLocalListener abstract(TSocketAddress::Local(name, true));
        QVERIFY(abstract.Listening());
        QVERIFY(ConnectsWithin(TSocketAddress::Local(name, true), 1000));
    }
};

QTEST_GUILESS_MAIN(TestStreamConnect)
#include "test_StreamConnect.moc"
