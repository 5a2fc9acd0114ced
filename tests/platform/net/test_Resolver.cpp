/*
 * Looks up hosts by name and addresses by number, and compares the answers with a hosts file of
 * known entries. LookUpHost has to give either addresses and no error, or an error and no
 * addresses; LookUpName gives one name or an empty text; TNameLookups collects such names from
 * several threads, first through Start and then through Wait. Functions ending in _data supply the
 * rows that the function of the same name fetches. init stops a row when the prepared resolver is
 * not in place, as the answers would then depend on the machine.
 */
#include "platform/net/Resolver.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <netdb.h>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

// The names come from the hosts file with_files_resolver.sh sets up, where
// a name that is not there is "not found" at once.
bool UnderFilesResolver()
{
    // Presence alone counts, so a variable set to an empty value passes too.
    return qEnvironmentVariableIsSet("ROUZEL_FILES_RESOLVER");
}

// Keeps the order of aAddresses, so a caller that compares with a fixed list has to sort first.
QStringList Texts(const QList<TSocketAddress>& aAddresses)
{
    QStringList texts;
    for (const TSocketAddress& a : aAddresses)
        texts.append(a.Text());
    return texts;
}

} // namespace

class TestResolver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before every row, and a check that fails here keeps the test function
    // from running for that row.
    void init() { QVERIFY2(UnderFilesResolver(), "run through ctest: the names come from with_files_resolver.sh"); }

    // Each address once, whichever socket it is for; a family asked for
    // leaves out the other.
    void forward_data()
    {
        QTest::addColumn<QString>("host");
        // 0 asks for no particular family, so IPv4 and IPv6 answers may both come back.
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("datagram");
        QTest::addColumn<QStringList>("addresses"); // sorted
        QTest::newRow("both families") << u"both.rouzel.test"_s << 0 << false << QStringList{u"127.0.0.5"_s, u"::1"_s};
        QTest::newRow("both families, datagram")
            << u"both.rouzel.test"_s << 0 << true << QStringList{u"127.0.0.5"_s, u"::1"_s};
        // glibc's hosts file answers a ::1 line with 127.0.0.1 when IPv4 is asked for.
        QTest::newRow("IPv4 asked for") << "both.rouzel.test" << int(AF_INET) << false
                                        << QStringList{u"127.0.0.1"_s, u"127.0.0.5"_s};
        QTest::newRow("IPv6 asked for") << u"both.rouzel.test"_s << int(AF_INET6) << true << QStringList{u"::1"_s};
        QTest::newRow("only IPv6") << u"only-six.rouzel.test"_s << 0 << false << QStringList{u"::1"_s};
        QTest::newRow("numeric") << u"127.0.0.9"_s << 0 << false << QStringList{u"127.0.0.9"_s};
        // The scope has to survive the look-up and come back as the number it was given as.
        QTest::newRow("numeric IPv6 with a scope") << u"fe80::1%1"_s << 0 << true << QStringList{u"fe80::1%1"_s};
    }
    void forward()
    {
        QFETCH(QString, host);
        QFETCH(int, family);
        QFETCH(bool, datagram);
        const THostLookup lookup = LookUpHost(host, family, datagram ? TSocketKind::Datagram : TSocketKind::Stream);
        QCOMPARE(lookup.Error, 0);
        QCOMPARE(lookup.ErrorText, QString());
        QStringList texts = Texts(lookup.Addresses);
        texts.sort();
        QTEST(texts, "addresses");
    }

    // Not found is told as the resolver's code with the program's own words.
    void notFound_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("numericOnly");
        QTest::newRow("unknown name") << "no-such-host.invalid" << 0 << false;
        QTest::newRow("numeric of the other family, IPv6 asked for") << "127.0.0.9" << int(AF_INET6) << false;
        QTest::newRow("numeric of the other family") << "::1" << int(AF_INET) << false;
        QTest::newRow("a name where only numbers are taken") << "both.rouzel.test" << 0 << true;
    }
    void notFound()
    {
        QFETCH(QString, host);
        QFETCH(int, family);
        QFETCH(bool, numericOnly);
        const THostLookup lookup = LookUpHost(host, family, TSocketKind::Datagram, numericOnly);
        QVERIFY(lookup.Addresses.isEmpty());
        // Which of the three codes comes depends on the case: an unknown name and a numeric
        // address of the other family need not fail alike. The text below has to be the same for
        // all of them.
        QVERIFY(lookup.Error == EAI_NONAME || lookup.Error == EAI_NODATA || lookup.Error == EAI_ADDRFAMILY);
        QCOMPARE(lookup.ErrorText, QStringLiteral("Host nicht gefunden."));
    }

    // Stricter than notFound: for an unknown name, with the other arguments left at their
    // defaults, one exact code is expected.
    void unknownNameIsEaiNoname() { QCOMPARE(LookUpHost(QStringLiteral("no-such-host.invalid")).Error, EAI_NONAME); }

    void reverse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("in the hosts file") << "127.0.0.5"
                                           << "both.rouzel.test";
        QTest::newRow("not there") << "127.0.0.77"
                                   << "";
        // Text that is no address gives an invalid TSocketAddress, and the look-up has to answer
        // it with an empty name, just as for an address without an entry.
        QTest::newRow("no address") << "printer"
                                    << "";
    }
    void reverse()
    {
        QFETCH(QString, address);
        QTEST(LookUpName(TSocketAddress::FromNumeric(address)), "name");
    }

    // More look-ups than threads: each is answered, named or not, under
    // its own address.
    void lookUpsOnThreads()
    {
        TNameLookups lookups(5000);
        QHash<QString, QString> expected;
        // 127.0.0.1 is left out: the hosts file's ::1 lines name it too.
        for (int i = 2; i <= 21; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(i);
            lookups.Start(address);
            expected.insert(address, i == 5 ? QStringLiteral("both.rouzel.test") : QString());
        }
        lookups.Start(QStringLiteral("::1"));
        // Stays false throughout, so Wait is never told to give up early.
        const std::atomic<bool> cancelled{false};
        const QHash<QString, QString> names = lookups.Wait(cancelled);
        // 20 IPv4 addresses and ::1 make 21 entries.
        QCOMPARE(names.size(), 21);
        // Several names belong to ::1 in the hosts file and any of them may be returned, so just
        // the ending is checked.
        QVERIFY2(names.value(QStringLiteral("::1")).endsWith(QLatin1String(".rouzel.test")),
                 qPrintable(names.value(QStringLiteral("::1"))));
        // The default "missing" tells an address without an entry in the result from one that was
        // answered with an empty name.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(names.value(it.key(), QStringLiteral("missing")), it.value());
    }

    void noLookUpsNoNames()
    {
        // Wait without any Start before it has to return an empty result.
        TNameLookups lookups(5000);
        const std::atomic<bool> cancelled{false};
        QVERIFY(lookups.Wait(cancelled).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestResolver)
#include "test_Resolver.moc"
