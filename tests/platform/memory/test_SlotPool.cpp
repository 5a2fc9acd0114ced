#include "platform/memory/SlotPool.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <latch>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct alignas(16) TRecord
{
    char Bytes[48];
};

// Fills every slot with its own number and reads all back: a slot handed out
// twice, or two that overlap, shows as another number.
bool EachHoldsItsOwn(const std::vector<void*>& aSlots, std::size_t aSize)
{
    for (std::size_t i = 0; i < aSlots.size(); ++i)
        std::memset(aSlots[i], int(i % 251), aSize);
    for (std::size_t i = 0; i < aSlots.size(); ++i) {
        const auto* bytes = static_cast<const unsigned char*>(aSlots[i]);
        for (std::size_t b = 0; b < aSize; ++b)
            if (bytes[b] != i % 251)
                return false;
    }
    return true;
}

} // namespace

class TestSlotPool : public QObject
{
    Q_OBJECT

private slots:
    void slotsAreApartAndAligned_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("within the first block") << 10;
        QTest::newRow("over the small blocks") << 5000;
        // Past the blocks of a huge page each.
        QTest::newRow("a hundred thousand") << 100000;
    }
    void slotsAreApartAndAligned()
    {
        QFETCH(int, count);
        TSlotPool pool(sizeof(TRecord), alignof(TRecord));
        std::vector<void*> given;
        for (int i = 0; i < count; ++i) {
            given.push_back(pool.Allocate());
            QCOMPARE(reinterpret_cast<std::uintptr_t>(given.back()) % alignof(TRecord), std::uintptr_t(0));
        }
        QCOMPARE(std::set<void*>(given.begin(), given.end()).size(), given.size());
        QVERIFY(EachHoldsItsOwn(given, sizeof(TRecord)));
        QCOMPARE(pool.Used(), std::size_t(count));
        QVERIFY(pool.Capacity() >= std::size_t(count));
    }

    void freedSlotsAreReused()
    {
        TSlotPool pool(sizeof(TRecord), alignof(TRecord));
        std::vector<void*> given;
        for (int i = 0; i < 3000; ++i)
            given.push_back(pool.Allocate());
        const std::size_t capacity = pool.Capacity();
        // A list read again: everything freed, as many taken anew.
        for (int round = 0; round < 5; ++round) {
            for (void* slot : given)
                pool.Free(slot);
            QCOMPARE(pool.Used(), std::size_t(0));
            for (void*& slot : given)
                slot = pool.Allocate();
        }
        QCOMPARE(pool.Capacity(), capacity);
        QVERIFY(EachHoldsItsOwn(given, sizeof(TRecord)));
        pool.Free(nullptr);
        QCOMPARE(pool.Used(), given.size());
    }

    void reserveMakesRoomInOneGo()
    {
        TSlotPool pool(sizeof(TRecord), alignof(TRecord));
        std::vector<void*> given{pool.Allocate(), pool.Allocate()};
        // Enough for several huge pages, the last ones in ordinary pages.
        pool.Reserve(120000);
        const std::size_t capacity = pool.Capacity();
        QVERIFY(capacity >= 120000);
        for (int i = 0; i < 120000; ++i)
            given.push_back(pool.Allocate());
        QCOMPARE(pool.Capacity(), capacity);
        QCOMPARE(std::set<void*>(given.begin(), given.end()).size(), given.size());
        QVERIFY(EachHoldsItsOwn(given, sizeof(TRecord)));
        // Room that is there already, freed slots included, is not made again.
        for (int i = 0; i < 1000; ++i) {
            pool.Free(given.back());
            given.pop_back();
        }
        pool.Reserve(1000);
        QCOMPARE(pool.Capacity(), capacity);
        // Past the reserved room the pool grows as ever.
        for (int i = 0; i < 5000; ++i)
            given.push_back(pool.Allocate());
        QVERIFY(pool.Capacity() > capacity);
        QCOMPARE(pool.Used(), given.size());
        QVERIFY(EachHoldsItsOwn(given, sizeof(TRecord)));
    }

    void smallSlotsHoldTheFreeList()
    {
        // Smaller than a pointer: each slot must still have room to be linked when freed.
        TSlotPool pool(2, 1);
        void* a = pool.Allocate();
        void* b = pool.Allocate();
        QVERIFY(static_cast<char*>(b) - static_cast<char*>(a) >= std::ptrdiff_t(sizeof(void*)) ||
                static_cast<char*>(a) - static_cast<char*>(b) >= std::ptrdiff_t(sizeof(void*)));
        pool.Free(a);
        pool.Free(b);
        QCOMPARE(pool.Allocate(), b);
        QCOMPARE(pool.Allocate(), a);
    }

    // A size that is a multiple of a smaller alignment than a link's: every
    // slot must still hold a link where it is aligned.
    void oddSlotsAreAlignedForTheFreeList()
    {
        TSlotPool pool(12, 4);
        std::vector<void*> given;
        for (int i = 0; i < 64; ++i) {
            given.push_back(pool.Allocate());
            QCOMPARE(reinterpret_cast<std::uintptr_t>(given.back()) % alignof(void*), std::uintptr_t(0));
        }
        for (void* slot : given)
            pool.Free(slot);
        QCOMPARE(pool.Allocate(), given.back());
    }

    void threadsGetTheirOwnSlots()
    {
        // The list is read on a thread of its own and freed on the window's.
        TSlotPool pool(sizeof(TRecord), alignof(TRecord));
        std::vector<void*> first, second;
        {
            std::jthread a([&] {
                for (int i = 0; i < 20000; ++i)
                    first.push_back(pool.Allocate());
            });
            std::jthread b([&] {
                for (int i = 0; i < 20000; ++i)
                    second.push_back(pool.Allocate());
            });
        }
        std::vector<void*> all = first;
        all.insert(all.end(), second.begin(), second.end());
        QCOMPARE(std::set<void*>(all.begin(), all.end()).size(), all.size());
        QVERIFY(EachHoldsItsOwn(all, sizeof(TRecord)));
        QCOMPARE(pool.Used(), all.size());
    }

    // Two threads take slots and give them back at the same time, over and
    // over, as a list read anew on one thread while the old one is freed on
    // another: no slot is ever held by both, none is lost, and the count
    // ends where it began.
    void threadsFreeAtTheSameTime()
    {
        TSlotPool pool(sizeof(TRecord), alignof(TRecord));
        std::atomic<int> shared{0};
        std::latch start(2);
        const auto churn = [&](unsigned char aMark) {
            std::vector<void*> held;
            start.arrive_and_wait();
            for (int round = 0; round < 20000; ++round) {
                for (int i = 0; i < 500; ++i) {
                    held.push_back(pool.Allocate());
                    std::memset(held.back(), aMark, sizeof(TRecord));
                }
                for (void* slot : held) {
                    const auto* bytes = static_cast<const unsigned char*>(slot);
                    if (std::any_of(bytes, bytes + sizeof(TRecord), [aMark](unsigned char b) { return b != aMark; }))
                        ++shared;
                    pool.Free(slot);
                }
                held.clear();
            }
        };
        {
            std::jthread a(churn, 1);
            std::jthread b(churn, 2);
        }
        QCOMPARE(shared.load(), 0);
        QCOMPARE(pool.Used(), std::size_t(0));
        // Every slot given back can be taken again: as many as the pool
        // holds, all apart, and the pool does not grow for them.
        const std::size_t capacity = pool.Capacity();
        std::vector<void*> all;
        for (std::size_t i = 0; i < capacity; ++i)
            all.push_back(pool.Allocate());
        QCOMPARE(pool.Capacity(), capacity);
        QCOMPARE(std::set<void*>(all.begin(), all.end()).size(), all.size());
    }
};

QTEST_GUILESS_MAIN(TestSlotPool)
#include "test_SlotPool.moc"
