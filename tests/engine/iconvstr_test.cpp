// _icv_iconvstr: a whole string in one call, ending at a NUL, with only
// BEH_STR_SKIP_NUL and BEH_ILLEGAL_REPLACE taken from the caller's bits.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Bytes placed after the stated room, so that a write past it lands in memory the test owns and
// can be detected.
constexpr size_t GUARD_BYTES = 8;
constexpr unsigned char GUARD = 0xA5;

// One call and all it must leave behind. Every call starts on fresh buffers, so unlike the
// scenarios these cases need no steps.
struct str_case {
    const char *name;
    bytes input;
    // Output room in bytes as told to the function; the guard bytes begin right at this offset.
    size_t room;
    uint32_t flags;
    bytes output;
    // Either the number of non-identical characters that were replaced, or ICV_FAILED. Replacing
    // an illegal unit does not add to it: D800 gives 3F with a result of 0, whereas U+00E9 gives
    // 3F with a result of 1.
    size_t result;
    int error;  // checked when the result is ICV_FAILED
    // Input bytes left unconsumed. A NUL that ends the string is among them, so A, NUL, B takes 2
    // of its 6 bytes and leaves 4.
    size_t in_left;
};

void PrintTo(const str_case &c, std::ostream *os) {
    *os << c.name;
}

// Room is checked before the string is allowed to end: with 1 byte of room, A fills it, and the
// NUL after it still gives E2BIG with 2 bytes left. A replacement needs room as well, so under
// BEH_ILLEGAL_REPLACE an odd byte after A fails in 1 byte of room and succeeds in 10. The last
// cases set bits this call has to ignore and expect the same outcome as without them.
std::vector<str_case> iconvstr_cases() {
    const bytes a_nul_b = ucs2({0x0041, 0x0000, 0x0042});
    const bytes a_odd = join({ucs2({0x0041}), {0x00}});
    const bytes a_surrogate_b = ucs2({0x0041, 0xD800, 0x0042});
    return {
        {"whole_string", ucs2_text("AB"), 10, 0, {0x41, 0x42}, 0, 0, 0},
        {"NUL_ends_the_string_unconsumed", a_nul_b, 10, 0, {0x41}, 0, 0, 4},
        {"skip_nul_drops_the_NUL", a_nul_b, 10, BEH_STR_SKIP_NUL, {0x41, 0x42}, 0, 0, 0},
        {"skip_nul_drops_every_NUL",
         ucs2({0x0000, 0x0041, 0x0000, 0x0000}),
         10,
         BEH_STR_SKIP_NUL,
         {0x41},
         0,
         0,
         0},
        {"leading_NUL_is_an_empty_string", ucs2({0x0000, 0x0041}), 10, 0, {}, 0, 0, 4},
        {"count_up_to_the_NUL", ucs2({0x00E9, 0x0000, 0x00E9}), 10, 0, {0x3F}, 1, 0, 4},
        {"odd_final_byte_is_EINVAL", a_odd, 10, 0, {0x41}, ICV_FAILED, EINVAL, 1},
        {"odd_final_byte_is_replaced_under_replace",
         a_odd,
         10,
         BEH_ILLEGAL_REPLACE,
         {0x41, 0x3F},
         0,
         0,
         0},
        {"lone_byte_is_replaced_under_replace",
         bytes{0x41},
         10,
         BEH_ILLEGAL_REPLACE,
         {0x3F},
         0,
         0,
         0},
        {"odd_final_byte_after_a_skipped_NUL",
         join({ucs2({0x0000}), {0x41}}),
         10,
         BEH_STR_SKIP_NUL | BEH_ILLEGAL_REPLACE,
         {0x3F},
         0,
         0,
         0},
        {"odd_final_byte_needs_room_for_its_replacement",
         a_odd,
         1,
         BEH_ILLEGAL_REPLACE,
         {0x41},
         ICV_FAILED,
         E2BIG,
         1},
        {"lone_surrogate_is_EILSEQ", a_surrogate_b, 10, 0, {0x41}, ICV_FAILED, EILSEQ, 4},
        {"lone_surrogate_is_replaced_under_replace",
         a_surrogate_b,
         10,
         BEH_ILLEGAL_REPLACE,
         {0x41, 0x3F, 0x42},
         0,
         0,
         0},
        {"illegal_unit_then_odd_byte_under_replace",
         bytes{0xD8, 0x00, 0x41},
         10,
         BEH_ILLEGAL_REPLACE,
         {0x3F, 0x3F},
         0,
         0,
         0},
        {"non_identical_is_replaced_and_counted", ucs2({0x00C0}), 10, 0, {0x3F}, 1, 0, 0},
        {"byte_order_mark_is_skipped", ucs2({0xFEFF, 0x0041}), 10, 0, {0x41}, 0, 0, 0},
        {"room_runs_out", ucs2_text("AB"), 1, 0, {0x41}, ICV_FAILED, E2BIG, 2},
        {"room_runs_out_before_the_NUL",
         ucs2({0x0041, 0x0000}),
         1,
         0,
         {0x41},
         ICV_FAILED,
         E2BIG,
         2},
        {"room_runs_out_before_the_NUL_under_skip_nul",
         ucs2({0x0041, 0x0000}),
         1,
         BEH_STR_SKIP_NUL,
         {0x41},
         ICV_FAILED,
         E2BIG,
         2},
        {"empty_input", {}, 10, 0, {}, 0, 0, 0},
        {"illegal_discard_is_ignored",
         a_surrogate_b,
         10,
         BEH_ILLEGAL_DISCARD,
         {0x41},
         ICV_FAILED,
         EILSEQ,
         4},
        {"illegal_to_hex_is_ignored",
         a_surrogate_b,
         10,
         BEH_ILLEGAL_TO_HEX,
         {0x41},
         ICV_FAILED,
         EILSEQ,
         4},
        {"non_identical_bits_are_ignored",
         ucs2({0x00E9, 0x00C6}),
         40,
         BEH_NON_ID_DISCARD | BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT,
         {0x3F, 0x3F},
         2,
         0,
         0},
        {"translit_bit_is_ignored", ucs2({0x00E9}), 10, BEH_NON_ID_TRANSLIT, {0x3F}, 1, 0, 0},
        {"restore_bits_are_ignored", ucs2_text("IL--41NI--42"), 40,
         BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX, text("IL--41NI--42"), 0, 0, 0},
        {"undefined_bits_are_ignored", a_nul_b, 10, 0xFFFF0000u, {0x41}, 0, 0, 4},
    };
}

class StringConversion : public testing::TestWithParam<str_case> {};

TEST_P(StringConversion, GivesExactlyTheStatedOutcome) {
    const str_case &c = GetParam();
    // A fresh writable copy for each case, since the parameter itself is const.
    std::vector<char> in(c.input.begin(), c.input.end());
    in.push_back(0);  // keeps the pointer non-null for an empty input
    std::vector<char> out(c.room + GUARD_BYTES, static_cast<char>(GUARD));
    // Counts the real input only; the spare byte added above must not be converted.
    size_t in_left = c.input.size();
    size_t room = c.room;
    // Cleared so that an error number left by earlier code cannot be taken for one set by this
    // call.
    errno = 0;
    const size_t result =
        _icv_iconvstr(in.data(), &in_left, out.data(), &room, static_cast<int>(c.flags));
    // Saved at once, because the checks below may call library functions that change errno.
    const int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.result == ICV_FAILED) {
        EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(in_left, c.in_left);
    // This has to stop the test. If the function returned more room than it was given, the
    // subtraction below would wrap around and the end iterator would point outside the buffer.
    ASSERT_LE(room, c.room);
    const bytes written(out.begin(), out.begin() + static_cast<ptrdiff_t>(c.room - room));
    EXPECT_EQ(hex(written), hex(c.output));
    // Starts at the stated room, not at the end of the output, so only writes past the limit are
    // reported here.
    for (size_t i = c.room; i < out.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(out[i]), GUARD) << "written beyond the room at " << i;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique within the suite, which also binds the name of each new case.
INSTANTIATE_TEST_SUITE_P(OneShot, StringConversion, testing::ValuesIn(iconvstr_cases()),
                         [](const testing::TestParamInfo<str_case> &i) {
                             return std::string(i.param.name);
                         });

// A null input pointer is not a failure: the result is 0 and both counts keep their values, even
// though in_left claims 4 bytes.
TEST(StringConversionNullInput, ConvertsNothingAndLeavesTheCounts) {
    char out[4] = {};
    size_t in_left = 4;
    size_t room = sizeof(out);
    EXPECT_EQ(_icv_iconvstr(nullptr, &in_left, out, &room, 0), 0u);
    EXPECT_EQ(in_left, 4u);
    EXPECT_EQ(room, sizeof(out));
}

}  // namespace
}  // namespace icv_test
