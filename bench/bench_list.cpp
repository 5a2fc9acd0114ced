// The favourites list in the main window at 1,000 and 100,000 favourites:
// a key press that moves the selection, and a scroll by a page, each with
// the repaint it causes. Both must cost the same at any size.
#include "core/favourites/uRouzelFavourite.h"
#include "gui/main/uMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <benchmark/benchmark.h>

namespace {

// Dir is declared first and so destroyed last, after the window that works in it. List belongs to
// Main.
struct TWindow
{
    QTemporaryDir Dir;
    std::unique_ptr<TMainform> Main;
    QTreeView* List = nullptr;

    explicit TWindow(int aCount)
    {
        {
            // The file must be complete before the window is made on this folder.
            TRouzelFavouriteList list;
            for (int i = 0; i < aCount; ++i) {
                auto item = std::make_unique<TRouzelFavouriteItem>(
                    QStringLiteral("Machine %1").arg(i, 6, 10, QLatin1Char('0')));
                list.Add(std::move(item));
            }
            list.SaveToFile(Dir.filePath(QStringLiteral("Favourites.ini")));
        }
        Main = std::make_unique<TMainform>(Dir.path());
        Main->show();
        // Found by its object name, so a rename in the window must be made here too.
        List = Main->findChild<QTreeView*>(QStringLiteral("ListView_Favourite"));
        List->setFocus();
        List->setCurrentIndex(List->model()->index(0, 0));
        // Handles the events that showing the window queued, to keep them out of the first timed
        // round.
        QApplication::processEvents();
    }
};

void BM_ListKeyDown(benchmark::State& state)
{
    TWindow window(int(state.range(0)));
    for (auto _ : state) {
        QTest::keyClick(window.List, Qt::Key_Down);
        // repaint() paints before it returns; update() would only queue the work and leave it
        // unmeasured.
        window.List->viewport()->repaint();
    }
}
BENCHMARK(BM_ListKeyDown)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListPageScroll(benchmark::State& state)
{
    TWindow window(int(state.range(0)));
    QScrollBar* bar = window.List->verticalScrollBar();
    int step = bar->pageStep();
    for (auto _ : state) {
        // Turns round when a step would leave the range, since the bar would clamp it to a shorter
        // scroll.
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0)
            step = -step;
        bar->setValue(bar->value() + step);
        window.List->viewport()->repaint();
    }
}
BENCHMARK(BM_ListPageScroll)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListSelectRow(benchmark::State& state)
{
    TWindow window(int(state.range(0)));
    const int rows = window.List->model()->rowCount();
    int row = 0;
    for (auto _ : state) {
        // 7919 shares no factor with 1,000 or 100,000, so every row comes up once before one
        // repeats: 919, 838, 757 at 1,000 rows.
        row = (row + 7919) % rows;
        window.List->setCurrentIndex(window.List->model()->index(row, 0));
        window.List->viewport()->repaint();
    }
}
BENCHMARK(BM_ListSelectRow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the QApplication is made, which picks its platform then; offscreen needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
