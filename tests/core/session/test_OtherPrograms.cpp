// What other programs see: the desktop searches' matches, the state words
// and the checks of their input, without any bus.
#include "core/favourites/uRouzelFavourite.h"
#include "core/machines/WaitTargets.h"
#include "core/session/OtherPrograms.h"

#include "ExpectException.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// addColumn and QFETCH carry the value in a QVariant, which needs the list type known to Qt's
// meta-type system. The macro has to stand at global scope and before the first use.
Q_DECLARE_METATYPE(QList<TFavouriteMatch>)

namespace {

// All favourites share one MAC, since these tests tell them apart by name and address only. The
// list takes over ownership of the item.
void AddFavourite(TRouzelFavouriteList& aList, const QString& aName, const QString& aAddress = QString())
{
    auto item = std::make_unique<TRouzelFavouriteItem>(aName);
    item->SetMAC(u"02:00:00:00:00:01");
    item->SetAddress(aAddress);
    aList.Add(std::move(item));
}

} // namespace

class TestOtherPrograms : public QObject
{
    Q_OBJECT

private slots:
    void search_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QList<TFavouriteMatch>>("expected");
        using L = QList<TFavouriteMatch>;
        // Matches come with the highest relevance first: 1.0 for the whole name, 0.8 for its
        // start, 0.5 for a match elsewhere. Equal ones keep the list's order.
        QTest::newRow("the whole name first, any case")
            << QStringList{u"office"_s} << L{{u"Office"_s, 1.0}, {u"Back office"_s, 0.5}};
        QTest::newRow("the start before the inside")
            << QStringList{u"o"_s} << L{{u"Office"_s, 0.8}, {u"Back office"_s, 0.5}, {u"Server room"_s, 0.5}};
        // The order of the terms does not matter for a match, but the relevance stays at 0.5
        // although the name starts with "serv".
        QTest::newRow("every term must be in the name")
            << QStringList{u"room"_s, u"serv"_s} << L{{u"Server room"_s, 0.5}};
        // The leading "Wake" is dropped, which leaves "serv", the start of "Server room", hence
        // 0.8.
        QTest::newRow("wake first only says what is wanted")
            << QStringList{u"Wake"_s, u"serv"_s} << L{{u"Server room"_s, 0.8}};
        // With no term left after the leading word, each favourite gets 0.5, and the one named
        // wake is not lifted to 1.0.
        QTest::newRow("wake alone finds every favourite, in the list's order")
            << QStringList{u"wake"_s}
            << L{{u"Office"_s, 0.5}, {u"Back office"_s, 0.5}, {u"Server room"_s, 0.5}, {u"wake"_s, 0.5}};
        // Only a leading "wake" is dropped. Here it must be in the name together with "serv", and
        // no name holds both.
        QTest::newRow("wake later is a term") << QStringList{u"serv"_s, u"wake"_s} << L{};
        // The first word is dropped and the second is searched for, so it matches the whole name.
        QTest::newRow("a favourite named wake") << QStringList{u"wake"_s, u"wake"_s} << L{{u"wake"_s, 1.0}};
        QTest::newRow("no terms") << QStringList{} << L{};
        QTest::newRow("blanks only") << QStringList{u" "_s, u""_s} << L{};
        QTest::newRow("nothing matches") << QStringList{u"kitchen"_s} << L{};
        QTest::newRow("a term too long") << QStringList{QString(MaxRequestChars + 1, u'o')} << L{};
    }
    void search()
    {
        QFETCH(QStringList, terms);
        QFETCH(QList<TFavouriteMatch>, expected);
        TRouzelFavouriteList list;
        for (const QString& name : {u"Office"_s, u"Back office"_s, u"Server room"_s, u"wake"_s})
            AddFavourite(list, name);
        const QList<TFavouriteMatch> found = SearchFavourites(list, terms);
        // Comparing the sizes first ends the row on a mismatch, so expected[i] below stays in
        // range.
        QCOMPARE(found.size(), expected.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i].Name, expected[i].Name);
            QCOMPARE(found[i].Relevance, expected[i].Relevance);
        }
        // A line as KRunner sends it gives the same.
        const QList<TFavouriteMatch> typed = SearchFavourites(list, terms.join(u"  "_s));
        // The terms are joined with two blanks, so "room" and "serv" arrive as "room  serv" and
        // the splitting has to cope with the empty piece between them.
        QCOMPARE(typed.size(), found.size());
    }

    void searchKeepsToTheLimit()
    {
        TRouzelFavouriteList list;
        // Every name starts with "PC", so five more favourites match than the limit lets through.
        for (int i = 0; i < MaxSearchMatches + 5; ++i)
            AddFavourite(list, u"PC %1"_s.arg(i));
        QCOMPARE(SearchFavourites(list, QStringList{u"pc"_s}).size(), MaxSearchMatches);
        // An explicit limit replaces the default one. PC 1, PC 10 and PC 11 are the first three to
        // match, so MaxSearchMatches has to be at least 7 for this check to hold.
        QCOMPARE(SearchFavourites(list, u"pc 1"_s, 3).size(), 3);
        // A search answers an overlong text with an empty list, where CheckRequestText raises an
        // exception.
        QVERIFY(SearchFavourites(list, QString(MaxRequestChars + 1, u'p')).isEmpty());
    }

    void stateWords()
    {
        TRouzelFavouriteList list;
        AddFavourite(list, u"Plain"_s);
        AddFavourite(list, u"Office"_s, u"10.0.0.5"_s);
        AddFavourite(list, u"Blank"_s, u"  "_s);
        TMachineStates states;
        states.SetTargets(WatchedTargets(&list));
        // Without an address, or with one of blanks only, a favourite has no state to tell, and
        // its word is empty rather than "unknown".
        QCOMPARE(StateWordOf(list[0], states), QString());
        QCOMPARE(StateWordOf(list[2], states), QString());
        // Office has an address but no probe result yet.
        QCOMPARE(StateWordOf(list[1], states), u"unknown"_s);
        states.Probed(u"Office"_s, TProbeVerdict{TMachineState::Up, u"ICMP echo"_s, QString()});
        QCOMPARE(StateWordOf(list[1], states), u"up"_s);
        // The verdict names a MAC ending in 99 while the favourite's ends in 01; the later verdict
        // replaces Up.
        states.Probed(u"Office"_s,
                      TProbeVerdict{TMachineState::OtherMachine, u"neighbour table"_s, u"02:00:00:00:00:99"_s});
        QCOMPARE(StateWordOf(list[1], states), u"other-machine"_s);
        // Other programs see these exact words, so a changed spelling has to fail here.
        const QHash<TFavouriteState, QString> words{{TFavouriteState::Unknown, u"unknown"_s},
                                                    {TFavouriteState::Down, u"down"_s},
                                                    {TFavouriteState::Up, u"up"_s},
                                                    {TFavouriteState::Waking, u"waking"_s},
                                                    {TFavouriteState::OtherMachine, u"other-machine"_s},
                                                    {TFavouriteState::ShuttingDown, u"shutting-down"_s}};
        for (auto it = words.cbegin(); it != words.cend(); ++it)
            QCOMPARE(StateWord(it.key()), it.value());
    }

    void requestTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a name") << u"Büro 2"_s << false;
        QTest::newRow("empty") << QString() << false;
        // The limit itself is still allowed; the next row, one character longer, is the first
        // refused.
        QTest::newRow("the longest") << QString(MaxRequestChars, u'x') << false;
        QTest::newRow("one more") << QString(MaxRequestChars + 1, u'x') << true;
        QTest::newRow("a megabyte") << QString(1 << 20, u'x') << true;
        QTest::newRow("a line break") << u"Office\nrm"_s << true;
        // The NUL is appended as a QChar, so it counts as a seventh character of the text instead
        // of ending it.
        QTest::newRow("a NUL") << u"Office"_s + QChar(0) << true;
    }
    void requestTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, refused);
        // RaisedMessage gives an empty optional when nothing is raised, so has_value tells whether
        // the text was refused.
        QCOMPARE(RaisedMessage<EInvalidRequest>([&] { CheckRequestText(text); }).has_value(), refused);
    }
};

QTEST_GUILESS_MAIN(TestOtherPrograms)
#include "test_OtherPrograms.moc"
