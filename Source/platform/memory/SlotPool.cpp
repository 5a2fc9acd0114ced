#include "platform/memory/SlotPool.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Blocks double from a few pages, so a short list costs little.
constexpr std::size_t FirstBlockBytes = 16 * 1024;
constexpr std::size_t LargestGrowthBytes = 2 * 1024 * 1024;
constexpr std::size_t PageBytes = 4096;
// A block reserved for many is backed by huge pages where it will be full:
// one fault each instead of 512.
constexpr std::size_t HugePageBytes = 2 * 1024 * 1024;

constexpr std::size_t RoundUp(std::size_t aValue, std::size_t aStep)
{
    return (aValue + aStep - 1) / aStep * aStep;
}

} // namespace

// Rounded to the pool's alignment, not the caller's: a freed slot holds a
// link, so every slot must be aligned for one.
TSlotPool::TSlotPool(std::size_t aSlotSize, std::size_t aAlignment)
    : FSlotSize(RoundUp(std::max(aSlotSize, sizeof(TFree)), std::max(aAlignment, alignof(TFree)))),
      FAlignment(std::max(aAlignment, alignof(TFree)))
{
}

TSlotPool::~TSlotPool()
{
    for (const TBlock& block : FBlocks) {
#if defined(__linux__)
        if (block.Mapped) {
            munmap(block.Memory, block.Bytes);
            continue;
        }
#endif
        ::operator delete(block.Memory, std::align_val_t(FAlignment));
    }
}

void TSlotPool::Grow(std::size_t aBytes, std::size_t aHugeBytes)
{
    FBlocks.reserve(FBlocks.size() + 1);
    TBlock block{nullptr, aBytes, false};
#if defined(__linux__)
    if (aHugeBytes > 0) {
        // Room to align the block to a huge page; what is left over goes back.
        const std::size_t mapped = aBytes + HugePageBytes;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            char* start = static_cast<char*>(raw);
            char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + HugePageBytes - 1) &
                                                    ~(HugePageBytes - 1));
            if (aligned > start)
                munmap(start, std::size_t(aligned - start));
            if (aligned + aBytes < start + mapped)
                munmap(aligned + aBytes, std::size_t(start + mapped - (aligned + aBytes)));
            // Only what will surely be filled: a huge page is resident whole
            // from its first use.
            madvise(aligned, aHugeBytes, MADV_HUGEPAGE);
            block.Memory = aligned;
            block.Mapped = true;
        }
    }
#else
    (void)aHugeBytes;
#endif
    if (!block.Memory)
        block.Memory = static_cast<char*>(::operator new(aBytes, std::align_val_t(FAlignment)));
    FBlocks.push_back(block);
    FNext = block.Memory;
    FEnd = block.Memory + aBytes / FSlotSize * FSlotSize;
    FCapacity += aBytes / FSlotSize;
}

void TSlotPool::Reserve(std::size_t aCount)
{
    const std::lock_guard lock(FMutex);
    std::size_t room = std::size_t(FEnd - FNext) / FSlotSize;
    for (const TFree* slot = FFree; slot && room < aCount; slot = slot->Next)
        ++room;
    if (room >= aCount)
        return;
    const std::size_t bytes = (aCount * FSlotSize + PageBytes - 1) / PageBytes * PageBytes;
    // The rest of the current block stays unused: linking it into the free
    // list would make its untouched pages resident. A tenth is spared from
    // huge pages, as the count is a guess.
    const std::size_t huge = bytes * 9 / 10 / HugePageBytes * HugePageBytes;
    Grow(bytes, huge);
}

void* TSlotPool::Allocate()
{
    const std::lock_guard lock(FMutex);
    ++FUsed;
    if (FFree) {
        TFree* slot = FFree;
        FFree = slot->Next;
        return slot;
    }
    if (FNext == FEnd) {
        try {
            Grow(FBlocks.empty() ? FirstBlockBytes : std::min(FBlocks.back().Bytes * 2, LargestGrowthBytes), 0);
        } catch (...) {
            --FUsed;
            throw;
        }
    }
    void* slot = FNext;
    FNext += FSlotSize;
    return slot;
}

void TSlotPool::Free(void* aSlot) noexcept
{
    if (!aSlot)
        return;
    const std::lock_guard lock(FMutex);
    --FUsed;
    FFree = new (aSlot) TFree{FFree};
}

std::size_t TSlotPool::Used() const
{
    const std::lock_guard lock(FMutex);
    return FUsed;
}

std::size_t TSlotPool::Capacity() const
{
    const std::lock_guard lock(FMutex);
    return FCapacity;
}
