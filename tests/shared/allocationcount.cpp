/*
 * Replaces the C allocation functions for the whole process: each passes the call to the C
 * library's own routine, then adds the returned block's usable size to a shared total, or takes it
 * off on free. A second counter keeps the highest total reached. A Watch resets that peak to the
 * total at its making, so making a second Watch resets the peak that the first one reads.
 */
#include "allocationcount.h"

#include <atomic>
#include <cstddef>

#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void __libc_free(void *block);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
}

namespace {

std::atomic<qint64> s_held{0};
std::atomic<qint64> s_peak{0};

void *counted(void *block)
{
    if (block) {
        // fetch_add returns the total before the addition, so the block's size is added again to
        // get the total after it.
        const qint64 held = s_held.fetch_add(qint64(malloc_usable_size(block)), std::memory_order_relaxed)
                            + qint64(malloc_usable_size(block));
        qint64 peak = s_peak.load(std::memory_order_relaxed);
        // On failure, compare_exchange_weak loads the current peak into peak, so the loop ends
        // once any thread has stored a peak at least as high as held.
        while (held > peak && !s_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
        }
    }
    return block;
}

void uncounted(void *block)
{
    if (block)
        s_held.fetch_sub(qint64(malloc_usable_size(block)), std::memory_order_relaxed);
}

} // namespace

// Every allocation of the process comes here first, the libraries' as well.
extern "C" {

void *malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void free(void *block)
{
    uncounted(block);
    __libc_free(block);
}

void *calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size)
{
    // When the block moves, the new block is counted before the old size comes off, so the peak
    // includes both. When it stays, the old size comes off first and the new usable size goes back
    // on.
    const qint64 before = block ? qint64(malloc_usable_size(block)) : 0;
    void *moved = __libc_realloc(block, size);
    if (!moved && size != 0)
        return moved; // the old block stays
    // A block moved was held beside the old one for a moment.
    if (moved != block)
        counted(moved);
    s_held.fetch_sub(before, std::memory_order_relaxed);
    return moved == block ? counted(moved) : moved;
}

void *memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void **block, size_t alignment, size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void *made = counted(__libc_memalign(alignment, size));
    if (!made && size != 0)
        return 12; // ENOMEM
    *block = made;
    return 0;
}

void *valloc(size_t size)
{
    return counted(__libc_valloc(size));
}

void *pvalloc(size_t size)
{
    return counted(__libc_pvalloc(size));
}

} // extern "C"

namespace AllocationCount {

qint64 now()
{
    return s_held.load(std::memory_order_relaxed);
}

Watch::Watch() : m_start(now())
{
    s_peak.store(m_start, std::memory_order_relaxed);
}

qint64 Watch::peak() const
{
    return s_peak.load(std::memory_order_relaxed) - m_start;
}

} // namespace AllocationCount
