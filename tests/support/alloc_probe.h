// An allocator probe for test executables. Linking it replaces malloc and its
// family for the whole process, so shared objects the test links or dlopens
// allocate through it too. It counts allocation calls per thread, fails a
// chosen one on request, and attributes blocks to the shared object that
// called the allocator.
//
// Normal builds only: sanitizers interpose the same functions.
#ifndef TESTS_SUPPORT_ALLOC_PROBE_H
#define TESTS_SUPPORT_ALLOC_PROBE_H

#include <stddef.h>
#include <stdint.h>

namespace alloc_probe {

// Allocation calls made on the calling thread so far: malloc, calloc, realloc,
// posix_memalign, aligned_alloc and memalign, whether they succeeded or not.
size_t thread_allocations();

// Makes the n-th allocation call from now on the calling thread fail with
// ENOMEM (n >= 1); the calls after it succeed again. 0 disarms.
void fail_nth_allocation(size_t n);

// While alive, records on the constructing thread every block allocated by
// code of one shared object (the immediate caller of malloc & co. lies in it)
// and retires it when any code on this thread frees or reallocates it.
// Trackers nest: only the innermost one records, but every one of them sees
// frees. Blocks freed on another thread are not seen and stay live. A block
// belongs to the return address malloc & co. see: a function that tail-calls
// the allocator hands it its own caller's address.
class block_tracker {
  public:
    // addr_in_object: any code or data address inside the shared object, or
    // inside the executable. Aborts when no loaded object contains it.
    explicit block_tracker(const void *addr_in_object);
    ~block_tracker();
    block_tracker(const block_tracker &) = delete;
    block_tracker &operator=(const block_tracker &) = delete;

    // Blocks the object allocated in scope and nobody has freed yet. Blocks
    // beyond the tracker's capacity count as live for good, so a lost block
    // can never make this 0.
    size_t live_blocks() const { return live_count_ + untracked_; }
    // Successful allocation calls the object made in scope.
    size_t allocations_seen() const { return allocations_seen_; }
    // Allocation calls of the object that failed (injected or genuine).
    size_t failures_seen() const { return failures_seen_; }

    // Internal to the probe.
    bool contains_caller(const void *caller) const;
    void note_allocation(void *block);
    void note_failure() { ++failures_seen_; }
    void keep(void *block);
    // Whether this tracker or an outer one held the block.
    bool retire(void *block);

    static constexpr size_t CAPACITY = 256;
    static constexpr size_t MAX_SEGMENTS = 16;

    // One loaded segment of the object, [begin, end).
    struct segment {
        uintptr_t begin;
        uintptr_t end;
    };

  private:
    segment segments_[MAX_SEGMENTS];
    size_t segment_count_ = 0;
    void *live_[CAPACITY];
    size_t live_count_ = 0;
    size_t untracked_ = 0;
    size_t allocations_seen_ = 0;
    size_t failures_seen_ = 0;
    block_tracker *outer_;
};

}  // namespace alloc_probe

#endif  // TESTS_SUPPORT_ALLOC_PROBE_H
