// The allocating shared object of the probe's tests.
#ifndef TESTS_SUPPORT_ALLOC_PROBE_SUBJECT_H
#define TESTS_SUPPORT_ALLOC_PROBE_SUBJECT_H

#include <stddef.h>

extern "C" {
void *subject_malloc(size_t size);
void *subject_calloc(size_t count, size_t size);
void *subject_realloc(void *block, size_t size);
// Returns the block itself instead of an error code; a bad alignment and a lack of memory both
// come back as null.
void *subject_posix_memalign(size_t alignment, size_t size);
void *subject_aligned_alloc(size_t alignment, size_t size);
void *subject_memalign(size_t alignment, size_t size);
void subject_free(void *block);
const void *subject_address(void);
}

#endif  // TESTS_SUPPORT_ALLOC_PROBE_SUBJECT_H
