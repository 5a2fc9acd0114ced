/*
 * Groups the queued calls into one lane per destination and lets a few threads take whole lanes
 * from a shared counter. No destination is therefore worked on by two threads at once. Run blocks
 * until all threads are joined and only then reports, on the calling thread.
 */
#include "core/session/RelayBatch.h"

#include "platform/system/Exception.h"

#include <atomic>
#include <exception>
#include <map>
#include <thread>
#include <utility>
#include <vector>

void TRelayBatch::Add(const QString& aDestination, TCall aCall, TDone aDone)
{
    FCalls.append(TEntry{aDestination, std::move(aCall), std::move(aDone), false, QString()});
}

void TRelayBatch::Run()
{
    // Emptied first, so a call added from a TDone waits for the next Run.
    QList<TEntry> calls = std::exchange(FCalls, {});
    // Each destination's calls, in their order.
    std::map<QString, std::vector<qsizetype>> byDestination;
    for (qsizetype i = 0; i < calls.size(); ++i)
        byDestination[calls[i].Destination].push_back(i);
    std::vector<const std::vector<qsizetype>*> lanes;
    for (const auto& [destination, indexes] : byDestination)
        lanes.push_back(&indexes);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t lane = next++; lane < lanes.size(); lane = next++)
            for (const qsizetype i : *lanes[lane]) {
                // Each entry belongs to one lane and so to one thread, which is why writing its
                // outcome needs no lock.
                TEntry& entry = calls[i];
                try {
                    entry.Call();
                    entry.Succeeded = true;
                } catch (const Exception& e) {
                    entry.Error = e.Message();
                } catch (const std::exception& e) {
                    entry.Error = QString::fromLocal8Bit(e.what());
                }
            }
    };
    std::vector<std::thread> threads;
    // Three lanes start three threads, and a limit of 0 or less still gives one.
    const size_t count = qMin(lanes.size(), size_t(qMax(1, DestinationsAtOnce)));
    for (size_t t = 0; t < count; ++t)
        threads.emplace_back(work);
    for (std::thread& thread : threads)
        thread.join();
    for (TEntry& entry : calls)
        entry.Done(entry.Succeeded, entry.Error);
}
