// Loading and saving the favourites file, and the INI layer beneath it, at
// 10,000 and 100,000 favourites (loading and saving at 1,000 too, a usual
// list): both must grow linearly.
#include "core/machines/FavouritesModel.h"
#include "core/session/WakeSession.h"
#include "core/favourites/uRouzelFavourite.h"
#include "platform/files/IniFile.h"
#include "platform/files/IniWriter.h"
#include "platform/text/TimeText.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void Fill(TRouzelFavouriteList& aList, int aCount)
{
    for (int i = 0; i < aCount; ++i) {
        // Shuffled names, so the sort has work to do.
        const int n = int((qint64(i) * 7919) % aCount);
        auto item =
            std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Machine %1 office").arg(n, 6, 10, QLatin1Char('0')));
        item->SetMAC(QStringLiteral("00:1A:2B:%1:%2:%3")
                         .arg((n >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                         .arg((n >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                         .arg(n & 0xFF, 2, 16, QLatin1Char('0')));
        item->SetSendOnStart(n % 7 == 0);
        item->SetSendOnSchedule(n % 3 == 0);
        item->SetSchedule(TimeToFraction(QTime(0, 0).addSecs(n % 86400)));
        aList.Add(std::move(item));
    }
}

void BM_FavouritesLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Favourites.ini"));
    {
        TRouzelFavouriteList list;
        Fill(list, int(state.range(0)));
        list.SaveToFile(file);
    }
    for (auto _ : state) {
        TRouzelFavouriteList list;
        list.LoadFromFile(file);
        benchmark::DoNotOptimize(list.Count());
        state.PauseTiming();
        if (list.Count() != state.range(0))
            state.SkipWithError("not every favourite loaded");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FavouritesLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole save as the favourites panel makes it: the list as loaded, one
// favourite appended; sort, check, write, flush and sync, keep the backup,
// replace the file.
void BM_FavouritesSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Favourites.ini"));
    {
        TRouzelFavouriteList list;
        Fill(list, int(state.range(0)));
        list.SaveToFile(file);
    }
    TRouzelFavouriteList list;
    list.LoadFromFile(file);
    for (auto _ : state) {
        list.Add(std::make_unique<TRouzelFavouriteItem>(QStringLiteral("Machine 000500 added")));
        list.SaveToFile(file);
        state.PauseTiming();
        list.Delete(list.IndexOfName(QStringLiteral("Machine 000500 added")));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FavouritesSave)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same for a list in no order at all, which the save sorts in full.
void BM_FavouritesSaveShuffled(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Favourites.ini"));
    for (auto _ : state) {
        state.PauseTiming();
        TRouzelFavouriteList shuffled;
        Fill(shuffled, int(state.range(0)));
        state.ResumeTiming();
        shuffled.SaveToFile(file);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FavouritesSaveShuffled)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

QByteArray IniText(int aCount)
{
    TRouzelFavouriteList list;
    Fill(list, aCount);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Favourites.ini"));
    list.SaveToFile(file);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void BM_IniParse(benchmark::State& state)
{
    const QByteArray text = IniText(int(state.range(0)));
    for (auto _ : state) {
        TIniFile ini(QString(), TIniFile::StartEmpty | TIniFile::SectionsApart);
        ini.LoadFromBytes(text);
        benchmark::DoNotOptimize(ini.SectionCount());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IniParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Four keys per section by name into the file held in memory, then its text.
void BM_IniWrite(benchmark::State& state)
{
    const int count = int(state.range(0));
    QStringList sections;
    for (int i = 0; i < count; ++i)
        sections.append(QStringLiteral("Machine %1 office").arg(i, 6, 10, QLatin1Char('0')));
    for (auto _ : state) {
        TIniFile ini(QString(), TIniFile::StartEmpty | TIniFile::SectionsApart);
        for (const QString& s : sections) {
            ini.WriteString(s, QStringLiteral("MAC"), QStringLiteral("00:1A:2B:3C:4D:5E"));
            ini.WriteString(s, QStringLiteral("SendOnStart"), QStringLiteral("1"));
            ini.WriteString(s, QStringLiteral("SendOnSchedule"), QStringLiteral("0"));
            ini.WriteString(s, QStringLiteral("Schedule"), QStringLiteral("07:30:00"));
        }
        benchmark::DoNotOptimize(ini.ToBytes());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IniWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same sections streamed to a new file, committed (flushed and synced).
void BM_IniWriter(benchmark::State& state)
{
    const int count = int(state.range(0));
    QStringList sections;
    for (int i = 0; i < count; ++i)
        sections.append(QStringLiteral("Machine %1 office").arg(i, 6, 10, QLatin1Char('0')));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stream.ini"));
    for (auto _ : state) {
        TIniWriter writer(file);
        for (const QString& s : sections) {
            writer.WriteSection(s);
            writer.WriteString(QStringLiteral("MAC"), QStringLiteral("00:1A:2B:3C:4D:5E"));
            writer.WriteString(QStringLiteral("SendOnStart"), QStringLiteral("1"));
            writer.WriteString(QStringLiteral("SendOnSchedule"), QStringLiteral("0"));
            writer.WriteString(QStringLiteral("Schedule"), QStringLiteral("07:30:00"));
        }
        writer.Commit();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_IniWriter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A save of a settings-sized file with its backup, as a moved window makes
// it: what the disk's syncs cost per save, on the file system TMPDIR names.
void BM_SmallSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    TIniFile ini(file);
    ini.WriteString(QStringLiteral("settings"), QStringLiteral("host"), QStringLiteral("198.51.100.255"));
    ini.WriteString(QStringLiteral("settings"), QStringLiteral("port"), QStringLiteral("9"));
    int round = 0;
    for (auto _ : state) {
        ini.WriteString(QStringLiteral("settings"), QStringLiteral("windowPosition"),
                        QStringLiteral("%1,100").arg(++round % 1000));
        ini.UpdateFile(file + QStringLiteral(".bak"));
    }
}
BENCHMARK(BM_SmallSave)->Unit(benchmark::kMicrosecond);

class TQuietView final : public IWakeView
{
public:
    void ShowMacText(const QString&) override {}
    void ShowOutputText(const QString&) override {}
    void ShowStatusText(const QString&) override {}
};

// A program folder holding aCount favourites, and a session over it with its
// model made, as the window has it.
struct TSessionFixture
{
    QTemporaryDir Dir;
    TQuietView View;
    std::unique_ptr<TWakeSession> Session;

    explicit TSessionFixture(int aCount)
    {
        {
            TRouzelFavouriteList list;
            Fill(list, aCount);
            list.SaveToFile(Dir.filePath(QStringLiteral("Favourites.ini")));
        }
        Session = std::make_unique<TWakeSession>(View, Dir.path());
        Session->Startup(TStartPara(QStringList{QStringLiteral("rouzel")}));
        Session->FavouritesModel();
    }
};

TRouzelFavouriteItem Named(const QString& aName)
{
    TRouzelFavouriteItem item(aName);
    item.SetMAC(QStringLiteral("0A:0B:0C:0D:0E:0F"));
    return item;
}

// Add, edit and delete as the window asks for them: lock, check the file,
// change, save with the backup, unlock, update the model.
void BM_SessionAdd(benchmark::State& state)
{
    TSessionFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        fixture.Session->AddFavourite(Named(QStringLiteral("Machine 000500 added")));
        state.PauseTiming();
        fixture.Session->DeleteFavourite(QStringLiteral("Machine 000500 added"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SessionAdd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SessionEdit(benchmark::State& state)
{
    TSessionFixture fixture(int(state.range(0)));
    const QString a = QStringLiteral("Machine 000500 office"), b = QStringLiteral("Machine 000500 renamed");
    bool renamed = false;
    for (auto _ : state) {
        fixture.Session->EditFavourite(renamed ? b : a, Named(renamed ? a : b));
        renamed = !renamed;
    }
}
BENCHMARK(BM_SessionEdit)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SessionDelete(benchmark::State& state)
{
    TSessionFixture fixture(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        fixture.Session->AddFavourite(Named(QStringLiteral("Machine 000500 added")));
        state.ResumeTiming();
        fixture.Session->DeleteFavourite(QStringLiteral("Machine 000500 added"));
    }
}
BENCHMARK(BM_SessionDelete)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The model's one fill at start: a sort key per favourite, one sort.
void BM_ModelFill(benchmark::State& state)
{
    TRouzelFavouriteList list;
    Fill(list, int(state.range(0)));
    for (auto _ : state) {
        TFavouritesModel model;
        model.SetList(&list);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ModelFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
