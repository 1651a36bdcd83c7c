// A shared object whose only job is to allocate, so that the probe's own
// tests have an object to attribute blocks to. Built without sibling calls:
// each function must call the allocator itself, not hand it its caller.
#include "tests/support/alloc_probe_subject.h"

#include <malloc.h>
#include <stdlib.h>

#define SUBJECT_API extern "C" __attribute__((visibility("default")))

SUBJECT_API void *subject_malloc(size_t size) {
    return malloc(size);
}

SUBJECT_API void *subject_calloc(size_t count, size_t size) {
    return calloc(count, size);
}

SUBJECT_API void *subject_realloc(void *block, size_t size) {
    return realloc(block, size);
}

SUBJECT_API void *subject_posix_memalign(size_t alignment, size_t size) {
    void *block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

SUBJECT_API void *subject_aligned_alloc(size_t alignment, size_t size) {
    return aligned_alloc(alignment, size);
}

SUBJECT_API void *subject_memalign(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

SUBJECT_API void subject_free(void *block) {
    free(block);
}

// An address inside this object, for a tracker to find it by.
SUBJECT_API const void *subject_address(void) {
    static const char marker = 0;
    return &marker;
}
