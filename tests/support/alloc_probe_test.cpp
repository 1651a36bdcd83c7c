/*
 * Checks the allocator probe with blocks allocated through a small shared object and through the
 * test executable, so that attributed and unattributed calls can be told apart. A typical test
 * builds a tracker on the subject's address, arms a failure if it needs one, allocates, and
 * compares the counts. Counter readings and arming sit close to the calls under test, because
 * anything else that allocates on the thread would be counted or would take the failure. Both
 * fixtures disarm on teardown, so a failure armed on the test's thread does not reach the next
 * test.
 */
#include "tests/support/alloc_probe.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/alloc_probe_subject.h"

namespace {

using alloc_probe::block_tracker;

// Through a volatile pointer the compiler cannot drop a malloc/free pair.
void *(*volatile test_malloc)(size_t) = malloc;

struct allocation_function {
    const char *name;
    void *(*allocate)();
};

// Names the case in failure messages.
void PrintTo(const allocation_function &c, std::ostream *os) {
    *os << c.name;
}

// Each entry must make exactly one allocation call from inside the subject, since the tests expect
// one counted call and one attributed block. aligned_alloc asks for 64 bytes, not 48, because C11
// wanted the size to be a multiple of the alignment.
const allocation_function ALLOCATION_FUNCTIONS[] = {
    {"malloc", [] { return subject_malloc(48); }},
    {"calloc", [] { return subject_calloc(6, 8); }},
    {"realloc_of_null", [] { return subject_realloc(nullptr, 48); }},
    {"posix_memalign", [] { return subject_posix_memalign(64, 48); }},
    {"aligned_alloc", [] { return subject_aligned_alloc(64, 64); }},
    {"memalign", [] { return subject_memalign(64, 48); }},
};

class AllocationFunctionTest : public testing::TestWithParam<allocation_function> {
  protected:
    void TearDown() override { alloc_probe::fail_nth_allocation(0); }
};

TEST_P(AllocationFunctionTest, ABlockLeftAllocatedCountsAsLiveUntilFreed) {
    block_tracker tracker(subject_address());
    const size_t before = alloc_probe::thread_allocations();
    void *block = GetParam().allocate();
    const size_t calls = alloc_probe::thread_allocations() - before;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(tracker.allocations_seen(), 1u);
    EXPECT_EQ(tracker.live_blocks(), 1u) << "a deliberate leak must show";

    // Freed from the executable, not the subject: a free is matched by block, not by who calls it.
    free(block);
    EXPECT_EQ(tracker.live_blocks(), 0u);
    EXPECT_EQ(tracker.failures_seen(), 0u);
}

TEST_P(AllocationFunctionTest, TheChosenCallFailsAndIsCounted) {
    block_tracker tracker(subject_address());
    const size_t before = alloc_probe::thread_allocations();
    alloc_probe::fail_nth_allocation(1);
    void *block = GetParam().allocate();
    const size_t calls = alloc_probe::thread_allocations() - before;
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(tracker.failures_seen(), 1u);
    EXPECT_EQ(tracker.allocations_seen(), 0u);
    EXPECT_EQ(tracker.live_blocks(), 0u);

    void *next = GetParam().allocate();
    EXPECT_NE(next, nullptr) << "only one call fails";
    free(next);
}

INSTANTIATE_TEST_SUITE_P(Probe, AllocationFunctionTest, testing::ValuesIn(ALLOCATION_FUNCTIONS),
                         [](const auto &info) { return std::string(info.param.name); });

class AllocProbeTest : public testing::Test {
  protected:
    void TearDown() override { alloc_probe::fail_nth_allocation(0); }
};

TEST_F(AllocProbeTest, FailsTheNthCallFromNowAndNoOther) {
    block_tracker tracker(subject_address());
    alloc_probe::fail_nth_allocation(3);
    void *first = subject_malloc(8);
    void *second = subject_malloc(8);
    // Cleared so that ENOMEM can only come from the third call; the value is then saved before the
    // fourth call can change it.
    errno = 0;
    void *third = subject_malloc(8);
    const int third_errno = errno;
    void *fourth = subject_malloc(8);

    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(third_errno, ENOMEM);
    EXPECT_NE(fourth, nullptr);
    EXPECT_EQ(tracker.allocations_seen(), 3u);
    EXPECT_EQ(tracker.failures_seen(), 1u);
    for (void *block : {first, second, fourth}) {
        subject_free(block);
    }
    EXPECT_EQ(tracker.live_blocks(), 0u);
}

TEST_F(AllocProbeTest, ZeroDisarms) {
    alloc_probe::fail_nth_allocation(1);
    alloc_probe::fail_nth_allocation(0);
    void *block = test_malloc(8);
    EXPECT_NE(block, nullptr);
    free(block);
}

// test_malloc is called from the executable, so the return address lies outside the subject's
// segments: the thread counter rises while the tracker stays at 0.
TEST_F(AllocProbeTest, AllocationsOfOtherObjectsAreNotAttributed) {
    block_tracker tracker(subject_address());
    const size_t before = alloc_probe::thread_allocations();
    void *block = test_malloc(8);
    EXPECT_EQ(alloc_probe::thread_allocations() - before, 1u);
    EXPECT_EQ(tracker.allocations_seen(), 0u);
    EXPECT_EQ(tracker.live_blocks(), 0u);
    free(block);
}

TEST_F(AllocProbeTest, ReallocationMovesTheBlockAndReallocToZeroFreesIt) {
    block_tracker tracker(subject_address());
    void *block = subject_malloc(8);
    // The tracker retires the old address and records the new one, so one block stays live whether
    // realloc moved it or grew it in place.
    void *grown = subject_realloc(block, 1 << 20);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(tracker.live_blocks(), 1u);

    EXPECT_EQ(subject_realloc(grown, 0), nullptr);
    EXPECT_EQ(tracker.live_blocks(), 0u);
    EXPECT_EQ(tracker.failures_seen(), 0u) << "realloc to size 0 frees; it does not fail";
}

TEST_F(AllocProbeTest, InjectedReallocFailureKeepsTheOldBlock) {
    block_tracker tracker(subject_address());
    auto *block = static_cast<char *>(subject_malloc(8));
    memcpy(block, "kept", 5);
    alloc_probe::fail_nth_allocation(1);
    EXPECT_EQ(subject_realloc(block, 1 << 20), nullptr);
    EXPECT_STREQ(block, "kept");
    EXPECT_EQ(tracker.live_blocks(), 1u);
    subject_free(block);
    EXPECT_EQ(tracker.live_blocks(), 0u);
}

TEST_F(AllocProbeTest, AnOuterTrackerSeesFreesMadeUnderAnInnerOne) {
    block_tracker outer(subject_address());
    void *block = subject_malloc(8);
    {
        block_tracker inner(subject_address());
        // The inner tracker does not hold this block, so its retire passes the search on to the
        // outer one.
        free(block);
        EXPECT_EQ(inner.allocations_seen(), 0u);
    }
    EXPECT_EQ(outer.allocations_seen(), 1u);
    EXPECT_EQ(outer.live_blocks(), 0u);
}

TEST_F(AllocProbeTest, BlocksBeyondCapacityStayLiveForGood) {
    block_tracker tracker(subject_address());
    // 257 blocks: 256 fill the fixed array and the last only raises untracked_, which no free
    // lowers. The vector's own storage is allocated outside the subject and is not attributed.
    std::vector<void *> blocks(block_tracker::CAPACITY + 1);
    for (void *&block : blocks) {
        block = subject_malloc(8);
    }
    for (void *block : blocks) {
        free(block);
    }
    EXPECT_EQ(tracker.live_blocks(), 1u);
}

TEST_F(AllocProbeTest, CountersAndTrackersBelongToOneThread) {
    block_tracker tracker(subject_address());
    size_t other_thread_calls = 0;
    std::thread other([&] {
        const size_t before = alloc_probe::thread_allocations();
        // This thread has no tracker of its own, so the subject's calls here are counted but
        // attributed to nobody.
        for (int i = 0; i < 3; ++i) {
            subject_free(subject_malloc(8));
        }
        other_thread_calls = alloc_probe::thread_allocations() - before;
        alloc_probe::fail_nth_allocation(1);
    });
    // join orders the thread's write to other_thread_calls before the read below.
    other.join();

    EXPECT_EQ(other_thread_calls, 3u);
    EXPECT_EQ(tracker.allocations_seen(), 0u);
    void *block = test_malloc(8);
    EXPECT_NE(block, nullptr) << "another thread's arming does not reach this one";
    free(block);
}

TEST(AllocProbeDeathTest, TrackerOfAnAddressOutsideEveryObjectAborts) {
    int on_the_stack = 0;
    // EXPECT_DEATH runs the constructor in a child process, so the abort does not end the test
    // program. A stack address lies in no PT_LOAD segment, which leaves the search empty.
    EXPECT_DEATH(block_tracker tracker(&on_the_stack), "no loaded object contains");
}

}  // namespace
