#include "platform/net/NetInterfaces.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

namespace {

bool Ip(const QStringList& aArguments)
{
    return QProcess::execute(QStringLiteral("ip"), aArguments) == 0;
}

// A veth pair of the suite's private namespace, gone at the end of the case.
class TVethPair
{
public:
    TVethPair()
    {
        FMade = Ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("rznet0"), QStringLiteral("type"),
                    QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("rznet1")});
    }
    ~TVethPair()
    {
        if (FMade)
            Ip({QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("rznet0")});
    }
    bool Made() const { return FMade; }

private:
    bool FMade = false;
};

} // namespace

class TestNetInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void interfacesOfThisNamespace()
    {
        // The suite's namespace holds loopback alone: nothing to broadcast on,
        // and the combo's list still names lo's addresses.
        QVERIFY(BroadcastAddresses().isEmpty());
        QStringList all;
        for (const TInterfaceAddress& a : InterfaceAddresses())
            all.append(a.Address + u' ' + a.Interface);
        QVERIFY2(all.contains(QStringLiteral("127.0.0.1 lo")), qPrintable(all.join(u',')));
        QVERIFY2(all.contains(QStringLiteral("::1 lo")), qPrintable(all.join(u',')));
    }

    // Loopback is no network to scan, whatever its addresses.
    void noIpv4NetworkOnLoopback() { QVERIFY(Ipv4Networks().isEmpty()); }

    // Only an interface that is up counts, with its own address and the
    // netmask's length; its peer without an address is none.
    void ipv4NetworksOfAnInterface()
    {
        const TVethPair pair;
        QVERIFY(pair.Made());
        QVERIFY(Ip({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.77.1.9/22"),
                    QStringLiteral("dev"), QStringLiteral("rznet0")}));
        QVERIFY2(Ipv4Networks().isEmpty(), "the interface is still down");
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rznet0"), QStringLiteral("up")}));
        QVERIFY(Ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rznet1"), QStringLiteral("up")}));
        const QList<TIpv4Network> networks = Ipv4Networks();
        QCOMPARE(networks.size(), 1);
        QCOMPARE(networks[0].Interface, QStringLiteral("rznet0"));
        QCOMPARE(networks[0].Address, quint32(10) << 24 | 77 << 16 | 1 << 8 | 9);
        QCOMPARE(networks[0].Prefix, 22);
        // The same address as the broadcast list and the full list see it.
        QStringList broadcast;
        for (const TInterfaceAddress& a : BroadcastAddresses())
            broadcast.append(a.Interface + u' ' + a.Address + u' ' + a.Broadcast);
        QCOMPARE(broadcast, QStringList{QStringLiteral("rznet0 10.77.1.9 10.77.3.255")});
    }
};

QTEST_APPLESS_MAIN(TestNetInterfaces)
#include "test_NetInterfaces.moc"
