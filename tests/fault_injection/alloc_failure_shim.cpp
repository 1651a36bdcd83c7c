// Preloaded into a program (LD_PRELOAD), fails one of its allocations:
//   ICV_FAIL_ALLOCATION=N  the N-th allocation call after the trigger fails
//                          with ENOMEM; the calls after it succeed again
//   ICV_FAIL_REPORT=PATH   created when that call was made, so that a sweep
//                          over N knows when N went past the last one
// The trigger is the program's first call of getopt_long: from then on its
// own code runs, while what the C and C++ runtimes allocate before main is
// left alone. Allocation calls are malloc, calloc, realloc, posix_memalign,
// aligned_alloc and memalign, on any thread. Nothing here allocates.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

extern "C" {
void *__libc_malloc(size_t size) noexcept;
void *__libc_calloc(size_t count, size_t size) noexcept;
void *__libc_realloc(void *block, size_t size) noexcept;
void *__libc_memalign(size_t alignment, size_t size) noexcept;
}

namespace {

std::atomic<bool> triggered{false};
std::atomic<long> calls_until_failure{0};  // 0: nothing to fail

long parse_count(const char *text) {
    long n = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
    }
    return n;
}

void report_failure() {
    const char *path = getenv("ICV_FAIL_REPORT");
    if (path != nullptr) {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            close(fd);
        }
    }
}

// True for the one call chosen to fail.
bool pick_failure() {
    if (!triggered.load(std::memory_order_relaxed)) {
        return false;
    }
    long left = calls_until_failure.load(std::memory_order_relaxed);
    while (left > 0 && !calls_until_failure.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 1) {
        return false;
    }
    report_failure();
    errno = ENOMEM;
    return true;
}

using getopt_long_fn = int (*)(int, char *const *, const char *, const option *, int *);

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

int getopt_long(int argc, char *const argv[], const char *optstring, const option *longopts,
                int *longindex) {
    static const auto next = reinterpret_cast<getopt_long_fn>(dlsym(RTLD_NEXT, "getopt_long"));
    if (!triggered.exchange(true)) {
        const char *n = getenv("ICV_FAIL_ALLOCATION");
        calls_until_failure.store(n != nullptr ? parse_count(n) : 0);
    }
    return next(argc, argv, optstring, longopts, longindex);
}

void *malloc(size_t size) noexcept {
    return pick_failure() ? nullptr : __libc_malloc(size);
}

void *calloc(size_t count, size_t size) noexcept {
    return pick_failure() ? nullptr : __libc_calloc(count, size);
}

void *realloc(void *block, size_t size) noexcept {
    return pick_failure() ? nullptr : __libc_realloc(block, size);
}

int posix_memalign(void **out, size_t alignment, size_t size) noexcept {
    if (pick_failure()) {
        return ENOMEM;
    }
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}

void *aligned_alloc(size_t alignment, size_t size) noexcept {
    return pick_failure() ? nullptr : __libc_memalign(alignment, size);
}

void *memalign(size_t alignment, size_t size) noexcept {
    return pick_failure() ? nullptr : __libc_memalign(alignment, size);
}

}  // extern "C"
#pragma GCC visibility pop
