#include "platform/text/Catalog.h"
#include "platform/text/MoCatalog.h"

#include "MoWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString GermanCatalog = QStringLiteral(ROUZEL_BUILD_LOCALE "/de/LC_MESSAGES/default.mo");

// Reading the shipped German catalog, as every switch of language does.
void BM_LoadShippedCatalog(benchmark::State& state)
{
    for (auto _ : state) {
        TMoCatalog catalog;
        if (catalog.LoadFromFile(GermanCatalog) != TMoCatalog::TStatus::Ok)
            state.SkipWithError("the de catalog is not built");
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_LoadShippedCatalog);

// A catalog far larger than ours, parsed from memory.
void BM_ParseLargeCatalog(benchmark::State& state)
{
    TMoWriter::TMessages messages;
    for (int i = 0; i < state.range(0); ++i)
        messages.append({"Message number " + QByteArray::number(i), "Meldung Nummer " + QByteArray::number(i)});
    const QByteArray data = TMoWriter::Build(messages);
    for (auto _ : state) {
        TMoCatalog catalog;
        catalog.LoadFromBytes(data);
        benchmark::DoNotOptimize(catalog);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_ParseLargeCatalog)->Arg(10000)->Arg(100000);

void BM_GettextHit(benchmark::State& state)
{
    SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
    UseLanguage(QStringLiteral("de"));
    const QString text = QStringLiteral("Packet sent to %s");
    for (auto _ : state)
        benchmark::DoNotOptimize(gettext(text));
}
BENCHMARK(BM_GettextHit);

// What Qt asks for every text it shows: a UTF-8 source text, usually without an entry.
void BM_TranslatorMiss(benchmark::State& state)
{
    SetCatalogDirectory(QStringLiteral(ROUZEL_BUILD_LOCALE));
    UseLanguage(QStringLiteral("de"));
    TCatalogTranslator translator;
    for (auto _ : state)
        benchmark::DoNotOptimize(translator.translate("QShortcut", "Backspace"));
}
BENCHMARK(BM_TranslatorMiss);

} // namespace

BENCHMARK_MAIN();
