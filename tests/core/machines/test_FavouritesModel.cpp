/*
 * Drives the favourites model through its public calls and checks the rows, texts, roles and
 * signals that come out. Most tests fill one shared list, put a fresh model with a model tester on
 * it, change the list or a favourite, and then tell the model through Inserted, Removed or
 * Changed, since it does not notice such changes by itself. Machine states come from a separate
 * object that the model listens to once attached. The order of rows depends on the default locale,
 * which is set before each test and put back after it.
 */
#include "core/machines/FavouritesModel.h"
#include "core/machines/KeptSelection.h"
#include "core/machines/MachineStates.h"
#include "platform/text/TimeText.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Favourites made without a MAC all share the same one, so the tests tell them apart by name or by
// pointer.
std::unique_ptr<TRouzelFavouriteItem> Favourite(const QString& aName,
                                                const QString& aMac = QStringLiteral("00:00:00:00:00:01"))
{
    auto item = std::make_unique<TRouzelFavouriteItem>(aName);
    item->SetMAC(aMac);
    return item;
}

// Reads the display role in row order, so one comparison covers both the texts and the order of
// the rows.
QStringList Column(const QAbstractItemModel& aModel, int aColumn)
{
    QStringList texts;
    for (int row = 0; row < aModel.rowCount(); ++row)
        texts.append(aModel.index(row, aColumn).data().toString());
    return texts;
}

// Decodes as UTF-8, which names such as "Köln" need. Empty parts are dropped, so an empty cell
// can't be written in such a list: "a,,b" gives two entries.
QStringList Split(const char* aNames)
{
    return QString::fromUtf8(aNames).split(u',', Qt::SkipEmptyParts);
}

} // namespace

// The favourites model without any window: its rows, their order and the
// signals each change gives a view.
class TestFavouritesModel : public QObject
{
    Q_OBJECT

    TRouzelFavouriteList FList;
    // Reads the favourites in FList and is declared after it, so it is destroyed before the list.
    std::unique_ptr<TFavouritesModel> FModel;
    // Checks the model's consistency at each signal. It watches FModel, so it comes last here and
    // goes first.
    std::unique_ptr<QAbstractItemModelTester> FTester;

    void Fill(const QStringList& aNames)
    {
        // No model reads the list at this point, because cleanup() dropped the one of the test
        // before. That is why the favourites can be added without an Inserted call for each.
        FList.Clear();
        for (const QString& name : aNames)
            FList.Add(Favourite(name));
        FModel = std::make_unique<TFavouritesModel>();
        FTester = std::make_unique<QAbstractItemModelTester>(FModel.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The list is set after the tester is attached, so the tester also watches the rows
        // appear.
        FModel->SetList(&FList);
    }
    // The name must exist in exactly this spelling: the index found is used without a check. The
    // pointer belongs to the list and is good until the favourite is removed.
    TRouzelFavouriteItem* Item(const QString& aName) const { return &FList[FList.IndexOfExactName(aName)]; }

private slots:
    // Fixes the collation, so the expected orders don't depend on the settings of the computer
    // that runs the tests.
    void init() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanup()
    {
        // Tear-down runs against the order of construction: the tester lets go of the model before
        // it is deleted, and the model is gone before its favourites are.
        FTester.reset();
        FModel.reset();
        FList.Clear();
        QLocale::setDefault(QLocale::system());
    }

    void rowsAndTexts()
    {
        FList.Clear();
        // This MAC mixes separators and letter cases on purpose: the model has to show it as
        // stored, not in a normalised form.
        auto office = Favourite(QStringLiteral("Office"), QStringLiteral("00:1a-2B:3C:4D:5E"));
        office->SetSendOnSchedule(true);
        office->SetSchedule(TimeToFraction(QTime(7, 30)));
        FList.Add(std::move(office));
        auto laptop = Favourite(QStringLiteral("Laptop"));
        laptop->SetSendOnStart(true);
        FList.Add(std::move(laptop));
        TFavouritesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.SetList(&FList);
        model.SetHeaderTexts(Split("Name,MAC address,Send on start,Send on schedule,Schedule"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.columnCount(), 5);
        // "Office" was added first, yet comes second: the rows follow the sort order, not the
        // order of adding.
        QCOMPARE(Column(model, 0), Split("Laptop,Office"));
        QCOMPARE(Column(model, 1), Split("00:00:00:00:00:01,00:1a-2B:3C:4D:5E"));
        QCOMPARE(Column(model, 2), Split("True,False"));
        QCOMPARE(Column(model, 3), Split("False,True"));
        // "Laptop" never got a schedule and shows midnight rather than an empty cell.
        QCOMPARE(Column(model, 4), Split("00:00:00,07:30:00"));
        QCOMPARE(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Schedule"));
        // The model hands out the list's own object, not a copy, so pointers can be compared.
        QCOMPARE(model.Favourite(1), Item(QStringLiteral("Office")));
        QCOMPARE(model.RowOf(Item(QStringLiteral("Office"))), 1);
        QCOMPARE(model.RowOfName(QStringLiteral("Office")), 1);
        // Names are looked up with their case, and -1 means no such row.
        QCOMPARE(model.RowOfName(QStringLiteral("office")), -1);
        // Without a rename handler nothing is editable.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    }

    // The user's locale orders the rows, case-sensitively; not the file's
    // ASCII order and not code points.
    void localeOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("rows");
        // "Äpfel" sorts as if it began with a plain A, and its f comes before the second p of
        // "Apple". By code points the order would be Apple, Zoo, apple pie, banana, zebra, Äpfel.
        QTest::newRow("umlaut and case") << Split("zebra,Apple,banana,Äpfel,apple pie,Zoo")
                                         << Split("Äpfel,Apple,apple pie,banana,zebra,Zoo");
        // ASCII would give A, [y, _x, b, with the capital letter ahead of the punctuation.
        QTest::newRow("punctuation first") << Split("b,_x,[y,A") << Split("_x,[y,A,b");
        // Case decides only between names that are otherwise equal: "A" comes after "a" but still
        // before "b".
        QTest::newRow("lower before upper") << Split("B,b,A,a") << Split("a,A,b,B");
    }
    void localeOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, rows);
        Fill(names);
        QCOMPARE(Column(*FModel, 0), rows);
    }

    // Each change touches its own row: an insert, a removal, a move and a
    // change of data; never a reset.
    void changesTouchTheirRowsOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name");     // the favourite changed
        QTest::addColumn<QString>("newName");  // for add and rename
        QTest::addColumn<QStringList>("rows"); // afterwards
        QTest::addColumn<int>("inserted");     // row, or -1
        QTest::addColumn<int>("removed");
        // A destination counts rows as they were before the move. Going down, the row therefore
        // ends one above that number, while going up it ends on it.
        QTest::addColumn<QList<int>>("moved"); // from, destination as beginMoveRows counts it
        QTest::addColumn<int>("changed");      // row of dataChanged, or -1
        QTest::newRow("add at the start")
            << "add"
            << ""
            << "Aachen" << Split("Aachen,Bonn,Köln,München") << 0 << -1 << QList<int>{} << -1;
        QTest::newRow("add in the middle")
            << "add"
            << ""
            << "Essen" << Split("Bonn,Essen,Köln,München") << 1 << -1 << QList<int>{} << -1;
        QTest::newRow("add at the end") << "add"
                                        << ""
                                        << "Zwickau" << Split("Bonn,Köln,München,Zwickau") << 3 << -1 << QList<int>{}
                                        << -1;
        QTest::newRow("delete") << "delete"
                                << "Köln"
                                << "" << Split("Bonn,München") << -1 << 1 << QList<int>{} << -1;
        // A new MAC does not affect the order, so the row stays where it is and only its data
        // changes.
        QTest::newRow("edit in place") << "edit"
                                       << "Köln"
                                       << "" << Split("Bonn,Köln,München") << -1 << -1 << QList<int>{} << 1;
        QTest::newRow("rename, same place") << "rename"
                                            << "Köln"
                                            << "Kiel" << Split("Bonn,Kiel,München") << -1 << -1 << QList<int>{} << 1;
        // "Bonn" leaves row 0 and goes in front of old row 2, "München", so the destination is 2.
        // Once row 0 has closed up, "Mainz" stands in row 1, which is the row dataChanged has to
        // name.
        QTest::newRow("rename, down") << "rename"
                                      << "Bonn"
                                      << "Mainz" << Split("Köln,Mainz,München") << -1 << -1 << QList<int>{0, 2} << 1;
        // Destination 3 is one past the last old row, which means the end; the favourite then
        // stands in row 2.
        QTest::newRow("rename, to the end")
            << "rename"
            << "Bonn"
            << "Zwickau" << Split("Köln,München,Zwickau") << -1 << -1 << QList<int>{0, 3} << 2;
        QTest::newRow("rename, up") << "rename"
                                    << "München"
                                    << "Aachen" << Split("Aachen,Bonn,Köln") << -1 << -1 << QList<int>{2, 0} << 0;
    }
    void changesTouchTheirRowsOnly()
    {
        QFETCH(QString, change);
        QFETCH(QString, name);
        QFETCH(QString, newName);
        QFETCH(QStringList, rows);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(QList<int>, moved);
        QFETCH(int, changed);
        // Sorted, these become Bonn, Köln, München in rows 0 to 2, the state from which the row
        // numbers in the table are counted.
        Fill(Split("München,Bonn,Köln"));
        // The spies start after Fill(), so the signals of the first filling are not counted.
        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(FModel.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(FModel.get(), &QAbstractItemModel::rowsRemoved);
        // The signal before the move is used because its fifth argument is the destination as
        // passed to beginMoveRows.
        QSignalSpy moves(FModel.get(), &QAbstractItemModel::rowsAboutToBeMoved);
        QSignalSpy changes(FModel.get(), &QAbstractItemModel::dataChanged);
        // Keeps a removed favourite alive until the test ends: the model is told by pointer after
        // the list has given the object up, so it must not be deleted by then.
        std::unique_ptr<TRouzelFavouriteItem> removedItem;
        if (change == u"add") {
            // The list changes first and the model is told second, here and in the branches below.
            FModel->Inserted(FList.Add(Favourite(newName)));
        } else if (change == u"delete") {
            removedItem = FList.Take(FList.IndexOfExactName(name));
            FModel->Removed(removedItem.get());
        } else {
            TRouzelFavouriteItem* item = Item(name);
            if (change == u"rename")
                item->SetName(newName);
            else
                item->SetMAC(QStringLiteral("AA:BB:CC:DD:EE:FF"));
            // One call serves both kinds of edit: the model itself has to find out whether the new
            // name moves the row.
            FModel->Changed(item);
        }
        QCOMPARE(Column(*FModel, 0), rows);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), inserted < 0 ? 0 : 1);
        // The first signal argument is the parent index; mid(1) leaves the first and last row,
        // which are equal for a single row.
        if (inserted >= 0)
            QCOMPARE(inserts[0].mid(1), (QVariantList{inserted, inserted}));
        QCOMPARE(removals.count(), removed < 0 ? 0 : 1);
        if (removed >= 0)
            QCOMPARE(removals[0].mid(1), (QVariantList{removed, removed}));
        QCOMPARE(moves.count(), moved.isEmpty() ? 0 : 1);
        if (!moved.isEmpty()) {
            QCOMPARE(moves[0][1].toInt(), moved[0]);
            QCOMPARE(moves[0][4].toInt(), moved[1]);
        }
        // A rename that moves the row must also send dataChanged, since the text of the name is
        // new as well.
        QCOMPARE(changes.count(), changed < 0 ? 0 : 1);
        if (changed >= 0) {
            // The range has to reach from the first to the last column of the one row.
            QCOMPARE(changes[0][0].toModelIndex(), FModel->index(changed, 0));
            QCOMPARE(changes[0][1].toModelIndex(), FModel->index(changed, TFavouritesModel::ColumnCount - 1));
        }
        // RowOf and Favourite must stay each other's inverse. A row number remembered from before
        // a move or removal would show up here.
        for (int row = 0; row < FModel->rowCount(); ++row)
            QCOMPARE(FModel->RowOf(FModel->Favourite(row)), row);
    }

    // Renaming in place goes through the handler; the model itself changes
    // nothing until it is told of the change.
    void renameInPlace()
    {
        Fill(Split("Bonn,Köln"));
        QString asked;
        const TRouzelFavouriteItem* askedFor = nullptr;
        // The handler gets the favourite and the wanted name. Setting it is also what makes the
        // name column editable.
        FModel->SetRenameHandler([&](const TRouzelFavouriteItem& aItem, const QString& aName) {
            askedFor = &aItem;
            asked = aName;
        });
        const QModelIndex koeln = FModel->index(1, 0);
        QVERIFY(FModel->flags(koeln) & Qt::ItemIsEditable);
        QVERIFY(!(FModel->flags(FModel->index(1, 1)) & Qt::ItemIsEditable));
        // True means that the request was passed on, not that the name has changed; the row still
        // reads "Köln" below.
        QVERIFY(FModel->setData(koeln, QStringLiteral("Aachen")));
        QCOMPARE(asked, QStringLiteral("Aachen"));
        // The handler is given the favourite in the list itself, so it can find it by address.
        QCOMPARE(askedFor, Item(QStringLiteral("Köln")));
        QCOMPARE(Column(*FModel, 0), Split("Bonn,Köln"));
        // The same name and other columns ask nothing.
        asked.clear();
        QVERIFY(!FModel->setData(koeln, QStringLiteral("Köln")));
        QVERIFY(!FModel->setData(FModel->index(1, 1), QStringLiteral("AA:BB:CC:DD:EE:FF")));
        QVERIFY(asked.isEmpty());
        // A refusal leaves the row as it was.
        FModel->SetRenameHandler(
            [](const TRouzelFavouriteItem&, const QString&) { throw Exception(QStringLiteral("no")); });
        // The handler's exception passes through setData to the caller instead of becoming a
        // return value of false.
        QVERIFY_THROWS_EXCEPTION(Exception, FModel->setData(koeln, QStringLiteral("Aachen")));
        QCOMPARE(Column(*FModel, 0), Split("Bonn,Köln"));
    }

    // Many favourites share a few times; each row still shows its own.
    // The name column shows each machine's state, for favourites with an
    // address only, and every cell of the row describes it to a screen
    // reader; a change of one state touches that row alone.
    void stateRoles_data()
    {
        QTest::addColumn<int>("verdict"); // TMachineState
        QTest::addColumn<QString>("decoration");
        QTest::addColumn<QString>("toolTipStart");
        QTest::newRow("up") << int(TMachineState::Up) << QStringLiteral("up") << QStringLiteral("Up since ");
        QTest::newRow("down") << int(TMachineState::Down) << QStringLiteral("down") << QStringLiteral("Down since ");
        QTest::newRow("unknown") << int(TMachineState::Unknown) << QStringLiteral("unknown")
                                 << QStringLiteral("Unknown since ");
        // The address in this text is the MAC handed to Probed() below. The other rows compare
        // just the start because a time that varies follows.
        QTest::newRow("other machine") << int(TMachineState::OtherMachine) << QStringLiteral("other")
                                       << QStringLiteral(
                                              "Another machine answers at this address (MAC 02:00:00:00:00:99)");
    }
    void stateRoles()
    {
        QFETCH(int, verdict);
        QFETCH(QString, decoration);
        QFETCH(QString, toolTipStart);
        // The rows are Anna 0, Bert 1, Carl 2 and Dora 3. Bert and Dora get an address, so Anna
        // can show what a favourite without one looks like.
        Fill(Split("Anna,Bert,Carl,Dora"));
        for (const char* name : {"Bert", "Dora"})
            Item(QString::fromLatin1(name))->SetAddress(QStringLiteral("10.0.0.") + QString::fromLatin1(name));
        TMachineStates states;
        const auto pictures = [](TFavouriteState aState) {
            // Indexed by the number of the state, so the entries must keep the order of
            // TFavouriteState and there must be one for each value.
            static const char* const names[] = {"unknown", "down", "up", "waking", "other"};
            return QVariant(QString::fromLatin1(names[int(aState)]));
        };
        // Without states nothing shows.
        QCOMPARE(FModel->index(1, 0).data(Qt::DecorationRole), QVariant());
        FModel->SetStates(&states, pictures);
        // A target carries the favourite's name, and by that name a state finds its row.
        states.SetTargets({TWaitTarget{QStringLiteral("Bert"), QStringLiteral("10.0.0.Bert"), QString()},
                           TWaitTarget{QStringLiteral("Dora"), QStringLiteral("10.0.0.Dora"), QString()}});
        // Before the first probe: unknown, not checked yet.
        QCOMPARE(FModel->index(1, 0).data(Qt::DecorationRole).toString(), QStringLiteral("unknown"));
        QCOMPARE(FModel->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Not checked yet"));
        // A screen reader may stand on any cell, so the description is not limited to the name
        // column as the picture is.
        for (int column = 0; column < TFavouritesModel::ColumnCount; ++column)
            QCOMPARE(FModel->index(1, column).data(Qt::AccessibleDescriptionRole).toString(),
                     QStringLiteral("Not checked yet"));
        // No address, no state; other columns none either.
        QCOMPARE(FModel->index(0, 0).data(Qt::DecorationRole), QVariant());
        QCOMPARE(FModel->index(0, 0).data(Qt::ToolTipRole), QVariant());
        QCOMPARE(FModel->index(0, 0).data(Qt::AccessibleDescriptionRole), QVariant());
        QCOMPARE(FModel->index(1, 1).data(Qt::DecorationRole), QVariant());

        // Created after the targets are set, so what it counts comes from the probe alone.
        QSignalSpy changed(FModel.get(), &QAbstractItemModel::dataChanged);
        states.Probed(QStringLiteral("Dora"), TProbeVerdict{TMachineState(verdict), QStringLiteral("TCP"),
                                                            QStringLiteral("02:00:00:00:00:99")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), FModel->index(3, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), FModel->index(3, TFavouritesModel::ColumnCount - 1));
        // Naming the roles tells a view that the texts, and with them the order, have not changed.
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(),
                 (QList<int>{Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole}));
        QCOMPARE(FModel->index(3, 0).data(Qt::DecorationRole).toString(), decoration);
        QVERIFY2(FModel->index(3, 0).data(Qt::ToolTipRole).toString().startsWith(toolTipStart),
                 qPrintable(FModel->index(3, 0).data(Qt::ToolTipRole).toString()));
        // The description in another column is the same text as the tool tip of the name column.
        QCOMPARE(FModel->index(3, 2).data(Qt::AccessibleDescriptionRole), FModel->index(3, 0).data(Qt::ToolTipRole));
        // Bert's stays as it was; the texts are untouched.
        QCOMPARE(FModel->index(1, 0).data(Qt::DecorationRole).toString(), QStringLiteral("unknown"));
        QCOMPARE(Column(*FModel, 0), Split("Anna,Bert,Carl,Dora"));

        // A wake shows as waking on that row alone.
        changed.clear();
        // Bert was unknown until now; the wake alone turns his row to waking, without a probe.
        states.Woken(TWaitTarget{QStringLiteral("Bert"), QStringLiteral("10.0.0.Bert"), QString()});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), FModel->index(1, 0));
        QCOMPARE(FModel->index(1, 0).data(Qt::DecorationRole).toString(), QStringLiteral("waking"));
        // A state of a name no row has touches nothing.
        changed.clear();
        states.Woken(TWaitTarget{QStringLiteral("Gone"), QStringLiteral("10.0.0.9"), QString()});
        QCOMPARE(changed.count(), 0);
        // Detached, the rows show no state again.
        FModel->SetStates(nullptr, {});
        QCOMPARE(FModel->index(1, 0).data(Qt::DecorationRole), QVariant());
        // Cleared after detaching, so a signal sent by the detaching itself would not count
        // against the probe that follows.
        changed.clear();
        // The state object lives on and still takes verdicts, but they must no longer reach the
        // model.
        states.Probed(QStringLiteral("Dora"), TProbeVerdict{TMachineState::Down, QStringLiteral("no answer"), {}});
        QCOMPARE(changed.count(), 0);
    }

    // What a relay said is text: a tool tip made of it never renders as markup.
    void toolTipIsPlainText()
    {
        Fill(Split("Dora"));
        Item(QStringLiteral("Dora"))->SetAddress(QStringLiteral("10.0.0.4"));
        TMachineStates states;
        // An empty picture function is allowed: the tool tips work without it.
        FModel->SetStates(&states, {});
        states.SetTargets({TWaitTarget{QStringLiteral("Dora"), QStringLiteral("10.0.0.4"), QString()}});
        states.Probed(
            QStringLiteral("Dora"),
            TProbeVerdict{TMachineState::Up, QStringLiteral("<b>bold</b> & <a href='x'>link</a>"), QString()});
        const QString tip = FModel->index(0, 0).data(Qt::ToolTipRole).toString();
        // Text that needs escaping is wrapped in a paragraph, so that the tool tip is shown as
        // rich text and the entities turn back into the characters that were sent.
        QVERIFY2(tip.startsWith(QStringLiteral("<p>Up since ")), qPrintable(tip));
        // Angle brackets and the ampersand become entities, while the single quotes stay as they
        // are.
        QVERIFY2(tip.endsWith(QStringLiteral("(&lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href='x'&gt;link&lt;/a&gt;)</p>")),
                 qPrintable(tip));
        // A plain tip stays as it was.
        states.Probed(QStringLiteral("Dora"),
                      TProbeVerdict{TMachineState::Down, QStringLiteral("no answer"), QString()});
        // An ordinary text gets neither the paragraph nor any escaping.
        QVERIFY(FModel->index(0, 0).data(Qt::ToolTipRole).toString().startsWith(QStringLiteral("Down since ")));
    }
    void scheduleTextsPerValue()
    {
        FList.Clear();
        for (int i = 0; i < 50; ++i) {
            // The number is padded to two digits, so the sorted rows keep the order of creation;
            // unpadded, m10 could come before m2 and row % 3 would no longer fit.
            auto item = Favourite(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
            item->SetSchedule(TimeToFraction(QTime(i % 3, 15)));
            FList.Add(std::move(item));
        }
        TFavouritesModel model;
        model.SetList(&FList);
        // Fifty rows share three times. Row 4, for example, has 4 % 3 = 1 and must show 01:15:00.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.index(row, 4).data().toString(), QStringLiteral("0%1:15:00").arg(row % 3));
    }
    // Groups: with a group chosen only its favourites are rows, in the same
    // order; adds, edits and deletes keep to it, and the selection stays on
    // a favourite still shown.
    void groupFilter()
    {
        Fill(Split("Printer,lab1,Office,lab2,Laptop"));
        Item(QStringLiteral("lab1"))->SetGroups({QStringLiteral("Lab")});
        Item(QStringLiteral("lab2"))->SetGroups({QStringLiteral("office"), QStringLiteral("lab")});
        Item(QStringLiteral("Office"))->SetGroups({QStringLiteral("Office")});
        // The groups were set without a Changed call, so the list is read again before the test
        // goes on.
        FModel->SetList(&FList);
        TKeptSelection kept;
        // The selection is kept as a favourite, not as a row number, and its row is asked for anew
        // after each change.
        kept.Remember(Item(QStringLiteral("lab2")));

        // Blanks around the group's name are cut off but its case is kept, while the comparison
        // with the favourites' groups ignores case.
        FModel->SetGroupFilter(QStringLiteral(" LAB "));
        QCOMPARE(FModel->GroupFilter(), QStringLiteral("LAB"));
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab1,lab2"));
        QCOMPARE(kept.Row(*FModel), 1);
        // A favourite that is in the list but filtered out has no row, just like an unknown one.
        QCOMPARE(FModel->RowOf(Item(QStringLiteral("Office"))), -1);

        // A new favourite of another group is no row; one of the group is.
        FList.Add(Favourite(QStringLiteral("lab0")));
        // "lab0" has no group at all; its name does not make it a member.
        FModel->Inserted(Item(QStringLiteral("lab0")));
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab1,lab2"));
        auto member = Favourite(QStringLiteral("lab3"));
        member->SetGroups({QStringLiteral("lab")});
        FModel->Inserted(FList.Add(std::move(member)));
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab1,lab2,lab3"));
        // An edit takes a favourite into the group or out of it.
        Item(QStringLiteral("lab0"))->SetGroups({QStringLiteral("lab")});
        // For the filtered model this change is a row that appears, at the top by sort order; the
        // next one is a row that disappears.
        FModel->Changed(Item(QStringLiteral("lab0")));
        Item(QStringLiteral("lab1"))->SetGroups({});
        FModel->Changed(Item(QStringLiteral("lab1")));
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab0,lab2,lab3"));
        // The favourite stays in FList here, so only its row goes. It is back as soon as the rows
        // are built from the list again, as the row count and the "office" group show below.
        FModel->Removed(Item(QStringLiteral("lab2")));
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab0,lab3"));
        // The remembered favourite no longer has a row, and the selection does not slip to a
        // neighbour.
        QCOMPARE(kept.Row(*FModel), -1);

        // The same group in another case changes nothing; an empty one shows all.
        QSignalSpy resets(FModel.get(), &QAbstractItemModel::modelReset);
        // The filter in force is "LAB", so this one is equal and must not cost the view its
        // selection and scroll position through a reset.
        FModel->SetGroupFilter(QStringLiteral("lab"));
        QCOMPARE(resets.size(), 0);
        FModel->SetGroupFilter(QString());
        QCOMPARE(resets.size(), 1);
        QCOMPARE(FModel->rowCount(), int(FList.Count()));
        FModel->SetGroupFilter(QStringLiteral("office"));
        // "lab2" is in two groups and appears under each of them.
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab2,Office"));
        // Reading the list again keeps the group chosen.
        FModel->SetList(&FList);
        QCOMPARE(Column(*FModel, TFavouritesModel::ColumnName), Split("lab2,Office"));
        FModel->SetGroupFilter(QStringLiteral("nowhere"));
        // A group without members gives an empty table; it does not fall back to showing
        // everything.
        QCOMPARE(FModel->rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFavouritesModel)
#include "test_FavouritesModel.moc"
