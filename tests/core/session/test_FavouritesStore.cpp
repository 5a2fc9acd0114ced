#include "core/session/FavouritesStore.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "WriteLimit.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Four = "[Bonn office]\nMAC=00:00:00:00:00:01\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
                        "[Laptop]\nMAC=00:00:00:00:00:02\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n"
                        "[Office]\nMAC=00:00:00:00:00:03\nSendOnStart=0\nSendOnSchedule=1\nSchedule=07:30:00\n"
                        "[Server]\nMAC=00:00:00:00:00:04\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n";

// Each favourite as name=MAC, sorted.
QStringList Contents(const TRouzelFavouriteList& aList)
{
    QStringList out;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        out.append(aList[i].Name() + u'=' + aList[i].MAC());
    out.sort();
    return out;
}

QStringList FileContents(const QString& aFile)
{
    TRouzelFavouriteList list;
    list.LoadFromFile(aFile);
    return Contents(list);
}

QStringList Rows(const QAbstractItemModel& aModel)
{
    QStringList out;
    for (int row = 0; row < aModel.rowCount(); ++row)
        out.append(aModel.index(row, 0).data().toString() + u'=' + aModel.index(row, 1).data().toString());
    out.sort();
    return out;
}

std::unique_ptr<TRouzelFavouriteItem> Favourite(const QString& aName, const QString& aMac)
{
    auto item = std::make_unique<TRouzelFavouriteItem>(aName);
    item->SetMAC(aMac);
    return item;
}

} // namespace

// The store alone, without a session: its general change as a transaction
// on a file that others write too.
class TestFavouritesStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> FDir;
    QString FFile;
    int FChanges = 0;

    std::unique_ptr<TFavouritesStore> Store()
    {
        auto store = std::make_unique<TFavouritesStore>(FFile, [this] { ++FChanges; });
        store->Load();
        return store;
    }

private slots:
    void init()
    {
        FDir = std::make_unique<QTemporaryDir>();
        FFile = FDir->filePath(u"Favourites.ini"_s);
        WriteFile(FFile, Four);
        FChanges = 0;
    }

    // The change edits what the file holds now, another writer's add
    // included, and both reach the file, memory and the model; a window
    // learns the list is new.
    void changeSeesAnotherWritersSave()
    {
        auto store = Store();
        TFavouritesModel* model = store->Model();
        const int changes = FChanges;
        {
            TFavouritesStore other(FFile);
            other.Load();
            other.Add(*Favourite(u"Desk"_s, u"0A:0B:0C:0D:0E:0F"_s));
        }
        QStringList seen;
        store->Change([&](TRouzelFavouriteList& aList) {
            seen = Contents(aList);
            TFavouritesStore::CheckName(aList, u"Garage"_s, nullptr);
            aList.Add(Favourite(u"Garage"_s, u"0A:0B:0C:0D:0E:01"_s));
        });
        QVERIFY(seen.contains(u"Desk=0A:0B:0C:0D:0E:0F"_s));
        QCOMPARE(seen.size(), 5);
        const QStringList file = FileContents(FFile);
        QCOMPARE(file.size(), 6);
        QVERIFY(file.contains(u"Garage=0A:0B:0C:0D:0E:01"_s));
        QCOMPARE(Contents(*store->List()), file);
        QCOMPARE(Rows(*model), file);
        QVERIFY(FChanges > changes);
        // Our own save is no change to take in again.
        const int after = FChanges;
        QVERIFY(!store->ReloadIfChanged());
        QCOMPARE(FChanges, after);
    }

    // A change refused by itself (after it edited the list, or by a name
    // check) or by the save leaves the file, the list in memory (the very
    // favourites) and the model as they were.
    void refusedChangeLeavesMemoryAndFile_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("raised after editing") << u"raised"_s;
        QTest::newRow("name taken") << u"name"_s;
        QTest::newRow("save refused") << u"save"_s;
    }
    void refusedChangeLeavesMemoryAndFile()
    {
        QFETCH(QString, refusal);
        auto store = Store();
        TFavouritesModel* model = store->Model();
        const QStringList rows = Rows(*model);
        QList<const TRouzelFavouriteItem*> items;
        for (qsizetype i = 0; i < store->List()->Count(); ++i)
            items.append(&(*store->List())[i]);
        const QStringList contents = Contents(*store->List());
        const int changes = FChanges;
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        std::optional<QString> message;
        {
            std::optional<TWriteLimit> limit;
            if (refusal == u"save")
                limit.emplace(rlim_t(200));
            message = RaisedMessage<Exception>([&] {
                store->Change([&](TRouzelFavouriteList& aList) {
                    if (refusal == u"raised") {
                        while (aList.Count() > 0)
                            aList.Delete(0);
                        throw ERouzelFavouriteException(u"no"_s);
                    }
                    // Names match as the file does, ASCII case folded.
                    const QString name = refusal == u"name" ? u"OFFICE"_s : u"Garage"_s;
                    TFavouritesStore::CheckName(aList, name, nullptr);
                    aList.Add(Favourite(name, u"0A:0B:0C:0D:0E:01"_s));
                });
            });
        }
        QVERIFY(message.has_value());
        if (refusal == u"raised")
            QCOMPARE(*message, u"no"_s);
        else if (refusal == u"name")
            QCOMPARE(*message, u"A favourite with this name already exists!"_s);
        QCOMPARE(ReadFile(FFile), Four);
        QCOMPARE(store->List()->Count(), items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            QCOMPARE(&(*store->List())[i], items[i]);
        QCOMPARE(Contents(*store->List()), contents);
        QCOMPARE(Rows(*model), rows);
        QCOMPARE(resets.count() + inserts.count() + removals.count(), 0);
        QCOMPARE(FChanges, changes);
        QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), QStringList{u"Favourites.ini"_s});
    }

    // After a load that stopped at a faulty section, a change keeps what the
    // load could not read: it goes back into the file as it was.
    void changeKeepsWhatTheLoadCouldNotRead()
    {
        const QByteArray faulty = "[a]\nMAC=00:00:00:00:00:1\n[c]\nMAC=00:00:00:00:00:03\n";
        WriteFile(FFile, "[b]\nMAC=00:00:00:00:00:02\n" + faulty);
        TFavouritesStore store(FFile);
        VERIFY_THROWS_MESSAGE(ERouzelFavouriteException, u"MAC address must contain 17 characters!"_s, store.Load());
        QCOMPARE(Contents(*store.List()), QStringList{u"b=00:00:00:00:00:02"_s});
        store.Change([](TRouzelFavouriteList& aList) { aList.Add(Favourite(u"Desk"_s, u"0A:0B:0C:0D:0E:0F"_s)); });
        QCOMPARE(Contents(*store.List()), (QStringList{u"Desk=0A:0B:0C:0D:0E:0F"_s, u"b=00:00:00:00:00:02"_s}));
        QVERIFY(ReadFile(FFile).contains(faulty));
        // The name of a section not read stays taken.
        QVERIFY(store.IsFavouriteNameTaken(u"A"_s));
    }
};

QTEST_GUILESS_MAIN(TestFavouritesStore)
#include "test_FavouritesStore.moc"
