// Replaces the C library's allocation functions for the process and forwards
// every call to glibc's own allocator. Nothing here allocates: the counters
// are thread-local scalars and a tracker keeps its blocks in a fixed array.
// Normal builds only: sanitizers interpose the same functions.
#include "tests/support/alloc_probe.h"

#include <errno.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {
// Calling malloc or free from the replacements would come back to the replacements and recurse;
// these glibc entry points lead straight to its allocator.
void *__libc_malloc(size_t size) noexcept;
void *__libc_calloc(size_t count, size_t size) noexcept;
void *__libc_realloc(void *block, size_t size) noexcept;
void __libc_free(void *block) noexcept;
void *__libc_memalign(size_t alignment, size_t size) noexcept;
}

namespace alloc_probe {

namespace {

// Initial-exec TLS lives in the static TLS block: reaching it never calls
// the allocator, even from inside the dynamic loader.
#define PROBE_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))

PROBE_THREAD_LOCAL size_t allocation_calls;
PROBE_THREAD_LOCAL size_t calls_until_failure;  // 0: disarmed
// Head of this thread's chain of trackers, linked through outer_. The constructor pushes and the
// destructor pops, so trackers must end in the reverse order of their creation, on the thread that
// made them.
PROBE_THREAD_LOCAL block_tracker *innermost_tracker;

// Counts the call; true when it is the one chosen to fail.
bool count_call_and_pick_failure() {
    ++allocation_calls;
    if (calls_until_failure == 0) {
        return false;
    }
    // Armed with 3, the first two calls leave 2 and 1 and go through; the third brings the count
    // to 0, which both picks that call and disarms the countdown.
    return --calls_until_failure == 0;
}

void note_result(void *block, const void *caller) {
    block_tracker *tracker = innermost_tracker;
    if (tracker == nullptr || !tracker->contains_caller(caller)) {
        return;
    }
    if (block == nullptr) {
        tracker->note_failure();
    } else {
        tracker->note_allocation(block);
    }
}

void *injected_failure(const void *caller) {
    note_result(nullptr, caller);
    errno = ENOMEM;
    return nullptr;
}

// realloc(block, 0) frees the block and returns null: that is no failure.
void note_reallocation(void *block, size_t size, void *moved, const void *caller) {
    block_tracker *tracker = innermost_tracker;
    if (tracker == nullptr) {
        return;
    }
    if (moved == nullptr) {
        if (block != nullptr && size == 0) {
            tracker->retire(block);
        } else if (tracker->contains_caller(caller)) {
            tracker->note_failure();
        }
        return;
    }
    // The old block is retired before the new one is recorded: if this tracker held it and live_
    // was full, a slot is now free, where the other order would add the block to untracked_ for
    // good.
    const bool was_tracked = block != nullptr && tracker->retire(block);
    if (tracker->contains_caller(caller)) {
        tracker->note_allocation(moved);
    } else if (was_tracked) {
        // Code outside the object resized a block that a tracker held: it stays live under its new
        // address, but allocations_seen_ does not rise, since the object made no call.
        tracker->keep(moved);
    }
}

// With 8-byte pointers 64 passes, 4 fails the multiple test, and 48 fails the power-of-two test
// because 48 & 47 is 32.
bool valid_memalign_alignment(size_t alignment) {
    return alignment % sizeof(void *) == 0 && (alignment & (alignment - 1)) == 0;
}

// The caller comes in as a parameter because a return address taken here could name the
// replacement function instead of the code that called it.
void *aligned_allocation(size_t alignment, size_t size, const void *caller) {
    if (count_call_and_pick_failure()) {
        return injected_failure(caller);
    }
    void *block = __libc_memalign(alignment, size);
    note_result(block, caller);
    return block;
}

struct object_search {
    uintptr_t address;
    block_tracker::segment *segments;
    size_t count;
};

bool loads_address(const dl_phdr_info *info, uintptr_t address) {
    for (size_t i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        // p_memsz rather than p_filesz, so that addresses in zero-filled data, which takes no room
        // in the file, are found too.
        if (ph.p_type == PT_LOAD && address >= begin && address < begin + ph.p_memsz) {
            return true;
        }
    }
    return false;
}

// Callback for dl_iterate_phdr: 0 moves on to the next loaded object, and the nonzero return once
// the owner is found ends the walk.
int collect_segments_of_owner(dl_phdr_info *info, size_t /*size*/, void *data) {
    auto *search = static_cast<object_search *>(data);
    if (!loads_address(info, search->address)) {
        return 0;
    }
    for (size_t i = 0; i < info->dlpi_phnum && search->count < block_tracker::MAX_SEGMENTS; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD) {
            const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            search->segments[search->count++] = {begin, begin + ph.p_memsz};
        }
    }
    return 1;
}

}  // namespace

size_t thread_allocations() {
    return allocation_calls;
}

void fail_nth_allocation(size_t n) {
    calls_until_failure = n;
}

block_tracker::block_tracker(const void *addr_in_object) : outer_(innermost_tracker) {
    object_search search{reinterpret_cast<uintptr_t>(addr_in_object), segments_, 0};
    dl_iterate_phdr(collect_segments_of_owner, &search);
    if (search.count == 0) {
        fprintf(stderr, "alloc_probe: no loaded object contains %p\n", addr_in_object);
        abort();
    }
    segment_count_ = search.count;
    // Set last, so an allocation made during the search is not noted in a tracker whose segments
    // are still incomplete.
    innermost_tracker = this;
}

block_tracker::~block_tracker() {
    innermost_tracker = outer_;
}

bool block_tracker::contains_caller(const void *caller) const {
    const auto address = reinterpret_cast<uintptr_t>(caller);
    for (size_t i = 0; i < segment_count_; ++i) {
        if (address >= segments_[i].begin && address < segments_[i].end) {
            return true;
        }
    }
    return false;
}

void block_tracker::note_allocation(void *block) {
    ++allocations_seen_;
    keep(block);
}

void block_tracker::keep(void *block) {
    if (live_count_ < CAPACITY) {
        live_[live_count_++] = block;
    } else {
        ++untracked_;
    }
}

bool block_tracker::retire(void *block) {
    for (size_t i = 0; i < live_count_; ++i) {
        if (live_[i] == block) {
            // Order in live_ has no meaning, so the last entry fills the gap: retiring A from A,
            // B, C leaves C, B.
            live_[i] = live_[--live_count_];
            return true;
        }
    }
    // An inner scope may free a block that an outer tracker recorded, so the search goes outwards
    // until one holds it.
    return outer_ != nullptr && outer_->retire(block);
}

}  // namespace alloc_probe

using alloc_probe::count_call_and_pick_failure;
using alloc_probe::injected_failure;
using alloc_probe::note_result;

// The replacements must be visible to every object of the process.
#pragma GCC visibility push(default)
extern "C" {

void *malloc(size_t size) noexcept {
    // Has to be read in the replacement itself, where level 0 returns into the code that called
    // malloc.
    const void *caller = __builtin_return_address(0);
    if (count_call_and_pick_failure()) {
        return injected_failure(caller);
    }
    void *block = __libc_malloc(size);
    note_result(block, caller);
    return block;
}

void *calloc(size_t count, size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (count_call_and_pick_failure()) {
        return injected_failure(caller);
    }
    void *block = __libc_calloc(count, size);
    note_result(block, caller);
    return block;
}

// An injected failure leaves the old block as it was, as a real one does.
void *realloc(void *block, size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (count_call_and_pick_failure()) {
        return injected_failure(caller);
    }
    void *moved = __libc_realloc(block, size);
    alloc_probe::note_reallocation(block, size, moved, caller);
    return moved;
}

void free(void *block) noexcept {
    // No caller check here: a block leaves the tracker whichever object frees it.
    if (block != nullptr && alloc_probe::innermost_tracker != nullptr) {
        alloc_probe::innermost_tracker->retire(block);
    }
    __libc_free(block);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    const void *caller = __builtin_return_address(0);
    if (!alloc_probe::valid_memalign_alignment(alignment)) {
        // A rejected alignment still counts as a call and uses up a step of the countdown.
        count_call_and_pick_failure();
        return EINVAL;
    }
    // posix_memalign reports errors by its return value, so the ENOMEM that the shared path puts
    // in errno is undone.
    const int saved_errno = errno;
    void *block = alloc_probe::aligned_allocation(alignment, size, caller);
    errno = saved_errno;
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    return alloc_probe::aligned_allocation(alignment, size, __builtin_return_address(0));
}

void *memalign(size_t alignment, size_t size) noexcept {
    return alloc_probe::aligned_allocation(alignment, size, __builtin_return_address(0));
}

}  // extern "C"
#pragma GCC visibility pop
