#include "platform/memory/SlotPool.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// Blocks double from a few pages, so a short list costs little, up to the
// size of a huge page, which the kernel can then back by one page and one
// fault instead of 512.
constexpr std::size_t FirstBlockBytes = 16 * 1024;
constexpr std::size_t HugePageBytes = 2 * 1024 * 1024;

} // namespace

TSlotPool::TSlotPool(std::size_t aSlotSize, std::size_t aAlignment)
    : FSlotSize((std::max(aSlotSize, sizeof(TFree)) + aAlignment - 1) / aAlignment * aAlignment),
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

void TSlotPool::Grow()
{
    const std::size_t bytes = FBlocks.empty() ? FirstBlockBytes : std::min(FBlocks.back().Bytes * 2, HugePageBytes);
    FBlocks.reserve(FBlocks.size() + 1);
    TBlock block{nullptr, bytes, false};
#if defined(__linux__)
    if (bytes == HugePageBytes) {
        // Twice the size, so that one aligned huge page fits in it; the rest goes back.
        void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        char* start = static_cast<char*>(raw);
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + bytes - 1) & ~(bytes - 1));
        if (aligned > start)
            munmap(start, std::size_t(aligned - start));
        if (aligned + bytes < start + 2 * bytes)
            munmap(aligned + bytes, std::size_t(start + 2 * bytes - (aligned + bytes)));
        madvise(aligned, bytes, MADV_HUGEPAGE);
        block.Memory = aligned;
        block.Mapped = true;
    }
#endif
    if (!block.Memory)
        block.Memory = static_cast<char*>(::operator new(bytes, std::align_val_t(FAlignment)));
    FBlocks.push_back(block);
    FNext = block.Memory;
    FEnd = block.Memory + bytes / FSlotSize * FSlotSize;
    FCapacity += bytes / FSlotSize;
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
            Grow();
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
