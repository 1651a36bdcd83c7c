// init_unicode_udata when malloc fails. This binary links with
// -Wl,--wrap=malloc, so the codec's malloc calls come here first.
#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "encodings/UCS-2.h"

// Makes one chosen malloc call fail: the linker sends the codec's calls to __wrap_malloc, which
// returns null once if the flag is set and otherwise passes the call on to __real_malloc.
extern "C" void *__real_malloc(size_t size);

namespace {
bool fail_next_malloc = false;
}  // namespace

extern "C" void *__wrap_malloc(size_t size) {
    if (fail_next_malloc) {
        // Cleared before returning, so one failure is used up per arming and a test can see
        // whether malloc was called.
        fail_next_malloc = false;
        return nullptr;
    }
    return __real_malloc(size);
}

namespace {

TEST(InitUnicodeUdata, FailedAllocationGivesEnomemAndLeavesThePointerNull) {
    void *udata = nullptr;
    errno = 0;
    fail_next_malloc = true;
    EXPECT_EQ(init_unicode_udata(&udata), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(udata, nullptr);
    EXPECT_FALSE(fail_next_malloc) << "the block must come from malloc";
}

TEST(InitUnicodeUdata, ExistingBlockNeedsNoAllocation) {
    void *udata = nullptr;
    ASSERT_EQ(init_unicode_udata(&udata), 1);
    void *block = udata;
    // Any malloc during the second init would now fail and turn its result into -1.
    fail_next_malloc = true;
    EXPECT_EQ(init_unicode_udata(&udata), 1);
    EXPECT_EQ(udata, block);
    // Still armed if nothing was allocated, so it must be cleared before later code calls malloc.
    fail_next_malloc = false;
    free(udata);
}

}  // namespace
