#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

// Room for many objects of one size, handed out from large blocks: no
// allocator header per object and few trips to the kernel for a list of a
// hundred thousand. Freed slots are reused; the blocks stay until the pool
// goes. Safe to use from several threads.
class TSlotPool
{
public:
    TSlotPool(std::size_t aSlotSize, std::size_t aAlignment);
    ~TSlotPool();
    TSlotPool(const TSlotPool&) = delete;
    TSlotPool& operator=(const TSlotPool&) = delete;

    void* Allocate();
    void Free(void* aSlot) noexcept;
    // Makes room for about aCount more in one block, when there is not
    // room for them already.
    void Reserve(std::size_t aCount);

    // Slots handed out and not freed, and slots held in all.
    std::size_t Used() const;
    std::size_t Capacity() const;

private:
    struct TFree
    {
        TFree* Next;
    };
    struct TBlock
    {
        char* Memory;
        std::size_t Bytes;
        bool Mapped;
    };
    // A block of aBytes, its first aHugeBytes in huge pages.
    void Grow(std::size_t aBytes, std::size_t aHugeBytes);

    const std::size_t FSlotSize;
    const std::size_t FAlignment;
    mutable std::mutex FMutex;
    std::vector<TBlock> FBlocks;
    TFree* FFree = nullptr;
    char* FNext = nullptr; // the untouched rest of the newest block
    char* FEnd = nullptr;
    std::size_t FUsed = 0;
    std::size_t FCapacity = 0;
};
