// Conversion calls, flushes, resets and control requests allocate nothing;
// one-shot string conversion releases all it allocates and reports a failed
// open as ENOMEM.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/support/alloc_probe.h"
#include "tests/support/translit_fixture.h"

namespace icv_test {
namespace {

using namespace translit_fixture;

// Output room in bytes for the steps that are not meant to run out. Steps that test E2BIG give a
// small number instead, such as 1, 5 or 11.
constexpr size_t AMPLE = 64;
// All three illegal-input bits at once. The scenario using it expects success, so no illegal unit
// may stop the call.
constexpr uint32_t ALL_ILLEGAL = BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;

// Every entry-point call of a scenario, with its buffers made beforehand so
// that only the call itself is counted.
class counted_run {
  public:
    // Opening here, before any counter is read, keeps the open's own allocations out of the
    // totals.
    explicit counted_run(uint32_t flags) : cd_(_icv_open_attr(static_cast<int>(flags), nullptr)) {}
    ~counted_run() { _icv_close(cd_); }
    // The destructor closes cd_, so a copy would close the same descriptor a second time.
    counted_run(const counted_run &) = delete;
    counted_run &operator=(const counted_run &) = delete;

    // Allocations during the calls; also checks each call's result, which
    // shows that the intended path was taken.
    size_t allocations(const std::vector<step> &steps) {
        // The steps run in order on one descriptor, so whatever one call leaves held is there for
        // the next.
        size_t total = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            total += allocations_in_call(steps[i]);
        }
        return total;
    }

  private:
    size_t allocations_in_call(const step &s) {
        // Only a convert step loads new input. A resume step goes on from in_ and in_left_ as the
        // last call left them: after U+4E00 fails for want of room, resume offers the same 2 bytes
        // again.
        if (s.what == op::convert) {
            input_.assign(s.input.begin(), s.input.end());
            // The extra byte keeps data() from being null for an empty input, since a null input
            // pointer means flush or reset. It is not counted in in_left_.
            input_.push_back(0);
            in_ = input_.data();
            in_left_ = s.input.size();
        }
        // One byte more than the room, so that even a step with room 0 passes a real pointer. A
        // flush with no room thus stays distinct from a reset, which passes null.
        output_.assign(s.room + 1, 0);
        char *out = output_.data();
        size_t room = s.room;
        int value = s.value;
        size_t result = 0;
        // Anything in this method that may allocate has to stay above this line or below the
        // matching read after the switch, or it would be charged to the call.
        const size_t before = alloc_probe::thread_allocations();
        switch (s.what) {
            case op::convert:
            case op::resume:
                result = _icv_iconv(cd_, &in_, &in_left_, &out, &room);
                break;
            case op::flush:
                result = _icv_iconv(cd_, nullptr, nullptr, &out, &room);
                break;
            case op::reset:
                result = _icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                break;
            case op::control:
                // The return value is dropped and result stays 0, which is why control steps are
                // left out of the check below.
                _icv_iconvctl(cd_, s.request, &value);
                break;
        }
        // Taken before the expectation, because a failing one builds a message and would allocate.
        const size_t made = alloc_probe::thread_allocations() - before;
        if (s.what != op::control) {
            // Only the result field is compared, so the scenarios can leave the expected output as
            // {}.
            EXPECT_EQ(result, s.want.result);
        }
        return made;
    }

    void *cd_;
    std::vector<char> input_;
    // Points into input_, so it is valid only until the next convert step refills that vector, and
    // that step sets it again.
    char *in_ = nullptr;
    size_t in_left_ = 0;
    std::vector<char> output_;
};

// Each scenario gives the flags to open with and the steps to run. Some steps depend on earlier
// ones: "IL-", "-4" and "1" spell the single escape IL--41 across three calls, and flush(2) fails
// because the held "IL-" needs 3 bytes.
std::vector<scenario> every_path() {
    // Two characters, 4 bytes. With hex escapes, 11 bytes of room cannot take the first one's
    // escape, so all 4 input bytes are expected to remain.
    const bytes non_id = ucs2({0x00E9, 0x00A0});
    // Nine characters, the 9 that the translit scenario expects as its result. Adding or removing
    // one means changing that number too.
    const bytes fixture_branches = ucs2({ONE_VALUE, TWO_VALUES, TO_NOTHING, DECLINED, SECOND_NON_ID,
                                         UNALIGNED_LENGTH, OVERLONG_LENGTH, FULL_BUFFER, 0x00A0});
    // Six bytes: a plain A, then an unpaired surrogate and U+FFFF. With no flags the call stops
    // after the A with 4 bytes left; with any illegal-input flag it runs to the end.
    const bytes illegal = ucs2({0x0041, 0xD800, 0xFFFF});
    return {
        {"plain_characters",
         0,
         {convert(ucs2({0xFEFF, 0x0041, 0x4E00, 0x0000, 0x9FA6}), AMPLE, ok({})),
          convert(ucs2({0x4E00}), 1, fails({}, E2BIG, 2)), resume(0, fails({}, E2BIG, 2)),
          convert({}, AMPLE, ok({}))}},
        {"non_identical_default", 0, {convert(non_id, AMPLE, ok({}, 2))}},
        {"non_identical_discard", BEH_NON_ID_DISCARD, {convert(non_id, AMPLE, ok({}, 2))}},
        {"non_identical_to_hex",
         BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT,
         {convert(non_id, AMPLE, ok({}, 2)), convert(non_id, 11, fails({}, E2BIG, 4))}},
        {"non_identical_translit",
         BEH_NON_ID_TRANSLIT,
         {convert(fixture_branches, 2 * TRANSLIT_BUF_BYTES, ok({}, 9)),
          convert(ucs2({FULL_BUFFER}), 5, fails({}, E2BIG, 2))}},
        {"illegal_default",
         0,
         {convert(illegal, AMPLE, fails({}, EILSEQ, 4)),
          convert(join({ucs2({0x0041}), {0x00}}), AMPLE, fails({}, EINVAL, 1))}},
        {"illegal_discard", BEH_ILLEGAL_DISCARD, {convert(illegal, AMPLE, ok({}))}},
        {"illegal_replace", BEH_ILLEGAL_REPLACE, {convert(illegal, AMPLE, ok({}))}},
        {"illegal_to_hex",
         BEH_ILLEGAL_TO_HEX,
         {convert(illegal, AMPLE, ok({})), convert(ucs2({0xD800}), 11, fails({}, E2BIG, 2))}},
        {"illegal_under_every_bit", ALL_ILLEGAL, {convert(illegal, AMPLE, ok({}))}},
        {"escapes_restored_and_held",
         BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX,
         {convert(ucs2_text("NI--A4NI--40NNI--4G"), AMPLE, ok({})),
          convert(ucs2_text("IL-"), AMPLE, ok({})), convert(ucs2_text("-4"), AMPLE, ok({})),
          convert(ucs2_text("1"), AMPLE, ok({})), convert(ucs2_text("IL"), AMPLE, ok({})),
          convert(ucs2_text("XY"), 1, fails({}, E2BIG, 4)), resume(2, fails({}, E2BIG, 2)),
          resume(AMPLE, ok({}))}},
        {"flush_and_reset",
         BEH_ILLEGAL_FROM_HEX,
         {convert(ucs2_text("IL-"), AMPLE, ok({})), flush(2, fails({}, E2BIG, 0)), reset(),
          flush(3, ok({})), flush(0, ok({})), reset()}},
        {"control_requests",
         0,
         {control(CTL_GET_BEHAVIOR, 0), control(CTL_GET_DISCARD, 0), control(CTL_GET_TRANSLIT, 0),
          control(CTL_SET_BEHAVIOR, 0x7F03), control(CTL_SET_DISCARD, 0),
          control(CTL_SET_TRANSLIT, 1), control(CTL_GET_RESERVED, 0), control(0, 0),
          control(-1, 0)}},
    };
}

class NoAllocation : public testing::TestWithParam<scenario> {};

TEST_P(NoAllocation, DuringAnyCallOnAnOpenDescriptor) {
    // A new descriptor for each scenario, so no held input or changed behavior passes from one to
    // another.
    counted_run run(GetParam().flags);
    EXPECT_EQ(run.allocations(GetParam().steps), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryPath, NoAllocation, testing::ValuesIn(every_path()),
                         scenario_namer{});

// Gives the zero counts above their meaning: if the probe counted nothing, those tests would pass
// whatever the module did, but this one would fail.
TEST(NoAllocationProbe, SeesTheAllocationsOfAnOpen) {
    const size_t before = alloc_probe::thread_allocations();
    void *cd = _icv_open_attr(0, nullptr);
    // Stops the test here on a failed open, so the failure value never reaches _icv_close.
    ASSERT_NE(cd, icv_open_failure());
    EXPECT_GE(alloc_probe::thread_allocations() - before, 2u) << "record and UCS-2 private data";
    _icv_close(cd);
}

// Shows that the translit flag leads to the fixture's code, so the zero count for that scenario
// covers the transliteration call as well.
TEST(NoAllocationProbe, TransliterationPathReachesTheFixture) {
    const int before = translit_fixture_calls();
    counted_run run(BEH_NON_ID_TRANSLIT);
    // The returned count is ignored; the call is made for its effect on the fixture's counter.
    run.allocations({convert(ucs2({ONE_VALUE}), AMPLE, ok({}, 1))});
    EXPECT_EQ(translit_fixture_calls() - before, 1);
}

// ---- One-shot string conversion -----------------------------------------------

struct string_ending {
    const char *name;
    bytes input;
    size_t room;
    int flags;
    // The expected return value: the number of non-identical characters, 1 for the U+00E9 in
    // "converted", or ICV_FAILED.
    size_t result;
};

void PrintTo(const string_ending &e, std::ostream *os) {
    *os << e.name;
}

// "incomplete" and "replaced" both end in half a character. Without flags that fails the call;
// with BEH_ILLEGAL_REPLACE the call succeeds and returns 0.
std::vector<string_ending> string_endings() {
    return {
        {"converted", ucs2({0x0041, 0x00E9, 0x0000, 0x0042}), AMPLE, 0, 1},
        {"illegal", ucs2({0x0041, 0xD800}), AMPLE, 0, ICV_FAILED},
        {"incomplete", {0x00, 0x41, 0x00}, AMPLE, 0, ICV_FAILED},
        {"out_of_room", ucs2_text("AB"), 1, 0, ICV_FAILED},
        {"replaced", {0xD8, 0x00, 0x41}, AMPLE, BEH_ILLEGAL_REPLACE, 0},
    };
}

class StringConversionBlocks : public testing::TestWithParam<string_ending> {};

TEST_P(StringConversionBlocks, AreAllFreedBeforeItReturns) {
    const string_ending &e = GetParam();
    std::vector<char> in(e.input.begin(), e.input.end());
    std::vector<char> out(e.room);
    size_t in_left = in.size();
    size_t room = out.size();
    // Created after both vectors and just before the call, so the test's own buffers are allocated
    // outside its lifetime.
    alloc_probe::block_tracker module_blocks(reinterpret_cast<const void *>(&_icv_iconvstr));
    EXPECT_EQ(_icv_iconvstr(in.data(), &in_left, out.data(), &room, e.flags), e.result);
    // Without this lower bound, zero live blocks would also be the answer of a tracker that saw no
    // allocation at all.
    EXPECT_GE(module_blocks.allocations_seen(), 2u);
    EXPECT_EQ(module_blocks.live_blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryEnding, StringConversionBlocks, testing::ValuesIn(string_endings()),
                         [](const testing::TestParamInfo<string_ending> &i) {
                             return std::string(i.param.name);
                         });

// The first allocation is the record, the second the UCS-2 private data.
class StringConversionOpenFailure : public testing::TestWithParam<size_t> {};

// The parameter is the position of the allocation made to fail. With 2, the record already exists
// when the failure comes, so the live-block check proves it is released on the way out.
TEST_P(StringConversionOpenFailure, IsENOMEMWithTheCountsUnchanged) {
    char in[] = {0x00, 0x41};
    char out[4] = {};
    size_t in_left = sizeof(in);
    size_t room = sizeof(out);
    alloc_probe::block_tracker module_blocks(reinterpret_cast<const void *>(&_icv_iconvstr));
    alloc_probe::fail_nth_allocation(GetParam());
    // Cleared so that an ENOMEM left from earlier cannot satisfy the check.
    errno = 0;
    const size_t result = _icv_iconvstr(in, &in_left, out, &room, 0);
    // Saved at once, because the calls and expectations that follow may change errno.
    const int error = errno;
    // Ends the planned failure before the expectations, which may allocate themselves.
    alloc_probe::fail_nth_allocation(0);
    EXPECT_EQ(result, ICV_FAILED);
    EXPECT_EQ(error, ENOMEM);
    EXPECT_EQ(in_left, sizeof(in));
    EXPECT_EQ(room, sizeof(out));
    // Exactly one failure shows that the chosen allocation was reached and that no other one
    // failed.
    EXPECT_EQ(module_blocks.failures_seen(), 1u);
    EXPECT_EQ(module_blocks.live_blocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FailedAllocation, StringConversionOpenFailure, testing::Values(1, 2),
                         [](const testing::TestParamInfo<size_t> &i) {
                             return i.param == 1 ? std::string("record")
                                                 : std::string("private_data");
                         });

}  // namespace
}  // namespace icv_test
