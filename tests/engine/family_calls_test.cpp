// The engine's tests that are about no one pair, over every module of the
// family loaded with dlopen: the arguments of _icv_iconv, the control
// requests and their arguments, and calls without input.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/behaviour_control_cases.h"
#include "tests/engine/call_argument_cases.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Runs shared tables of cases against each entry of FAMILY_MODULES, so one expectation is written
// once and checked on all of them. The modules differ in how many bytes an ASCII character takes
// in the source and the target, and the tests spell their input and expected output through
// ascii_in with those widths. Argument and control cases are crossed with the modules by Combine,
// while the flush and reset scenarios are built for each module, because they also use its own
// ill-formed and cut-short input.
constexpr size_t AMPLE = 64;
// The request loops include this number, so they cover 0 to 8. A request numbered higher is not
// tested until this is raised.
constexpr int LAST_REQUEST = 8;

class FamilyCallArguments
    : public testing::TestWithParam<std::tuple<family_module, argument_case>> {};

TEST_P(FamilyCallArguments, AreTreatedAsStated) {
    const auto &[m, c] = GetParam();
    const icv_api *api = api_of(m);
    ASSERT_NE(api, nullptr);
    // The same letter in two spellings: what the call reads and what it must write may differ in
    // width.
    const bytes letter_a = ascii_in("A", m.source_ascii_bytes);
    const bytes written_a = ascii_in("A", m.target_ascii_bytes);
    void *cd = api->open();
    ASSERT_NE(cd, icv_open_failure());
    arguments a(letter_a);
    c.shape(a);
    const arguments before = a;
    errno = 0;
    const size_t result = api->iconv(c.null_descriptor ? nullptr : cd, a.inbuf, a.inbytesleft,
                                     a.outbuf, a.outbytesleft);
    const int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.result == ICV_FAILED) {
        EXPECT_EQ(error, c.error);
    }
    if (c.converts) {
        // Takes the bytes from the start of the buffer up to the advanced output pointer, so a
        // wrong length fails as well as a wrong byte.
        EXPECT_EQ(bytes(a.out_bytes, a.out), written_a);
        EXPECT_EQ(a.in_left, 0u);
    } else {
        EXPECT_EQ(a.in, before.in);
        EXPECT_EQ(a.in_left, before.in_left);
        EXPECT_EQ(a.out, before.out);
        EXPECT_EQ(a.room, before.room);
    }
    // A rejected call leaves the descriptor usable.
    arguments fresh(letter_a);
    EXPECT_EQ(api->iconv(cd, fresh.inbuf, fresh.inbytesleft, fresh.outbuf, fresh.outbytesleft), 0u);
    EXPECT_EQ(bytes(fresh.out_bytes, fresh.out), written_a);
    api->close(cd);
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyCallArguments,
                         testing::Combine(testing::ValuesIn(FAMILY_MODULES),
                                          testing::ValuesIn(ARGUMENT_CASES)),
                         [](const auto &info) {
                             // Gtest needs each name to be unique and made of letters, digits and
                             // underscores, so the names in both tables have to keep to that.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class FamilyBehaviourControl : public testing::TestWithParam<std::tuple<family_module, ctl_case>> {
};

TEST_P(FamilyBehaviourControl, ChangesExactlyWhatTheRequestNames) {
    const auto &[m, c] = GetParam();
    const icv_api *api = api_of(m);
    ASSERT_NE(api, nullptr);
    session d(*api, c.word);
    ASSERT_TRUE(d.is_open());
    // A copy, because the case is const and the request may write its answer through the pointer.
    int arg = c.arg;
    errno = 0;
    EXPECT_EQ(d.control(c.request, &arg), c.result);
    if (c.result == -1) {
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(arg, c.arg_after);
    // Checked after failing requests too, so a rejected request that still altered the word is
    // caught.
    EXPECT_EQ(d.behaviour(), c.word_after);
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyBehaviourControl,
                         testing::Combine(testing::ValuesIn(FAMILY_MODULES),
                                          testing::ValuesIn(CTL_CASES)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class FamilyControlArguments : public testing::TestWithParam<family_module> {};

TEST_P(FamilyControlArguments, NullDescriptorIsEBADFForEveryRequest) {
    const icv_api *api = api_of(GetParam());
    ASSERT_NE(api, nullptr);
    for (int request = 0; request <= LAST_REQUEST; ++request) {
        // Set again for each request, so that a write by one request cannot hide or cause a
        // failure in the next.
        int arg = UNTOUCHED_ARG;
        errno = 0;
        EXPECT_EQ(api->iconvctl(nullptr, request, &arg), -1) << "request " << request;
        EXPECT_EQ(errno, EBADF) << "request " << request;
        EXPECT_EQ(arg, UNTOUCHED_ARG) << "request " << request;
    }
}

TEST_P(FamilyControlArguments, NullArgIsEINVALAndLeavesTheWord) {
    const icv_api *api = api_of(GetParam());
    ASSERT_NE(api, nullptr);
    // Starts from a word that is not 0, so a request that cleared it in spite of the null argument
    // would show up in the check after the loop.
    session d(*api, 0x80000901u);
    ASSERT_TRUE(d.is_open());
    for (int request = 0; request <= LAST_REQUEST; ++request) {
        errno = 0;
        EXPECT_EQ(d.control(request, nullptr), -1) << "request " << request;
        EXPECT_EQ(errno, EINVAL) << "request " << request;
    }
    EXPECT_EQ(d.behaviour(), 0x80000901u);
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyControlArguments, testing::ValuesIn(FAMILY_MODULES),
                         [](const auto &info) { return std::string(info.param.name); });

// Calls without input on each module: held characters of an unfinished
// escape are written by a flush in the target's encoding and kept by a
// reset; with nothing held a flush writes nothing and needs no room.
std::vector<scenario> flush_reset_cases(const family_module &m) {
    const auto in = [&m](std::string_view ascii) { return ascii_in(ascii, m.source_ascii_bytes); };
    const auto out = [&m](std::string_view ascii) { return ascii_in(ascii, m.target_ascii_bytes); };
    // Exactly enough for the three held characters in the target: 6 bytes where an ASCII character
    // takes 2. One byte less, 5, would still fit two of them, yet the flush must then write none.
    const size_t held_room = 3 * m.target_ascii_bytes;
    const uint32_t IL = BEH_ILLEGAL_FROM_HEX;
    // "IL-" is the start of an escape such as IL--41, so the call consumes it and succeeds without
    // output. The characters are now held in the descriptor, which is the state the steps after it
    // act on.
    const step hold_three = convert(in("IL-"), AMPLE, ok({}));
    // In the reset case the held "IL-" and the later "-41" join to IL--41, which gives the byte
    // 0x41; had the reset dropped them, "-41" would come out as text. In the EINVAL case the
    // letter A is consumed and the rest stays with the caller, so a cut_short of 3 bytes with a
    // 1-byte A leaves 2, and the flush between the calls must not change that.
    return {
        {"flush_with_nothing_held_writes_nothing_even_without_room", 0, {flush(0, ok({}))}},
        {"flush_and_reset_of_an_unused_descriptor", IL, {flush(AMPLE, ok({})), reset()}},
        {"flush_writes_held_characters_as_they_are",
         IL,
         {hold_three, flush(held_room, ok(out("IL-"))), flush(AMPLE, ok({}))}},
        {"flush_without_room_for_all_writes_nothing_and_keeps_them",
         IL,
         {hold_three, flush(held_room - 1, fails({}, E2BIG, 0)), flush(held_room, ok(out("IL-")))}},
        {"empty_conversion_call_keeps_held_characters",
         IL,
         {hold_three, convert({}, AMPLE, ok({})), flush(held_room, ok(out("IL-")))}},
        // The restored byte is written as it is, whatever the target.
        {"reset_keeps_held_characters",
         IL,
         {hold_three, reset(), convert(in("-41"), AMPLE, ok({0x41}))}},
        {"flush_after_EILSEQ_succeeds",
         0,
         {convert(m.illegal, AMPLE, fails({}, EILSEQ, m.illegal.size())), flush(0, ok({}))}},
        {"flush_after_EINVAL_succeeds_and_the_bytes_are_read_again",
         0,
         {convert(m.cut_short, AMPLE,
                  fails(out("A"), EINVAL, m.cut_short.size() - m.source_ascii_bytes)),
          flush(AMPLE, ok({})),
          resume(AMPLE, fails({}, EINVAL, m.cut_short.size() - m.source_ascii_bytes))}},
        {"conversion_goes_on_normally_after_a_reset",
         0,
         {convert(in("A"), AMPLE, ok(out("A"))), reset(), convert(in("B"), AMPLE, ok(out("B")))}},
    };
}

std::vector<family_scenario> family_flush_reset_cases() {
    std::vector<family_scenario> cases;
    for (const family_module &m : FAMILY_MODULES) {
        // The returned vector lives until the loop ends, so its scenarios can be moved out instead
        // of copied.
        for (scenario &s : flush_reset_cases(m)) {
            cases.push_back({m, std::move(s)});
        }
    }
    return cases;
}

class FamilyFlushReset : public testing::TestWithParam<family_scenario> {};

TEST_P(FamilyFlushReset, GivesExactlyTheStatedOutcome) {
    const family_scenario &s = GetParam();
    // Looked up in the test body and not while the cases are built, so a null here fails this test
    // alone.
    const icv_api *api = api_of(s.module);
    ASSERT_NE(api, nullptr);
    run_scenario(*api, s.calls);
}

INSTANTIATE_TEST_SUITE_P(CallsWithoutInput, FamilyFlushReset,
                         testing::ValuesIn(family_flush_reset_cases()), family_scenario_namer{});

}  // namespace
}  // namespace icv_test
