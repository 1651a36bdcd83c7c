// The fixture as the module sees it: loaded by path, reached through dlsym.
#include "tests/support/translit_fixture.h"

#include <dlfcn.h>

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/code_point.h"

namespace translit_fixture {

// Names the code in failure messages.
void PrintTo(const behaviour &b, std::ostream *os) {
    icv_test::PrintTo(b.code, os);
}

}  // namespace translit_fixture

namespace {

using translit_fixture::behaviour;

// No buffer in the table holds this value, so a cell that still has it was not written.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
constexpr size_t UNTOUCHED_LEN = 0xBAD;
constexpr size_t GUARD_CHARS = 8;

// The static handles are filled once per suite, and the derived suite below runs the same setup
// and teardown for itself.
class TranslitFixtureTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        library_ = dlopen(ICV_TRANSLIT_FIXTURE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        transliterate_ = reinterpret_cast<translit_fn_t>(dlsym(library_, TRANSLIT_SYMBOL));
        calls_ = reinterpret_cast<translit_fixture_calls_fn>(
            dlsym(library_, translit_fixture::CALLS_SYMBOL));
        reset_calls_ = reinterpret_cast<translit_fixture_reset_calls_fn>(
            dlsym(library_, translit_fixture::RESET_CALLS_SYMBOL));
    }
    static void TearDownTestSuite() { dlclose(library_); }

    // The dlsym results are checked here rather than at loading; a fatal failure in SetUp keeps
    // the test body from calling a null pointer.
    void SetUp() override {
        ASSERT_NE(transliterate_, nullptr);
        ASSERT_NE(calls_, nullptr);
        ASSERT_NE(reset_calls_, nullptr);
    }

    static void *library_;
    static translit_fn_t transliterate_;
    static translit_fixture_calls_fn calls_;
    static translit_fixture_reset_calls_fn reset_calls_;
};

void *TranslitFixtureTest::library_ = nullptr;
translit_fn_t TranslitFixtureTest::transliterate_ = nullptr;
translit_fixture_calls_fn TranslitFixtureTest::calls_ = nullptr;
translit_fixture_reset_calls_fn TranslitFixtureTest::reset_calls_ = nullptr;

std::vector<behaviour> behaviours_and_unlisted_codes() {
    std::vector<behaviour> all(std::begin(translit_fixture::BEHAVIOURS),
                               std::end(translit_fixture::BEHAVIOURS));
    // Codes without a table entry, expected to give result 0 and leave the buffer and length
    // alone; they bring the cases to 12.
    for (uint32_t code : {0x41u, 0xE0u, 0x4E00u, 0xFFFFu}) {
        all.push_back(behaviour{code, 0, 0, 0, {}});
    }
    return all;
}

class TranslitBehaviourTest : public TranslitFixtureTest,
                              public testing::WithParamInterface<behaviour> {};

// The buffer is followed by a guard, so a write beyond the engine's capacity
// shows.
TEST_P(TranslitBehaviourTest, WritesTheTableEntryAndNothingBeyondIt) {
    const behaviour &expected = GetParam();
    std::vector<uint32_t> buffer(TRANSLIT_BUF_CHARS + GUARD_CHARS, UNTOUCHED);
    size_t len = UNTOUCHED_LEN;
    const uint32_t ucs4 = expected.code;

    const int result = transliterate_(buffer.data(), &len, &ucs4, sizeof ucs4);

    EXPECT_EQ(result, expected.result);
    // The stored length is compared apart from the values written, since the two may disagree:
    // UNALIGNED_LENGTH writes two values, 8 bytes, but stores 6.
    EXPECT_EQ(len, expected.result == 0 ? UNTOUCHED_LEN : expected.stored_len);
    for (size_t i = 0; i < buffer.size(); ++i) {
        // For ONE_VALUE cell 0 must be 'e' and the rest untouched; for FULL_BUFFER just the 8
        // guard cells stay untouched.
        const uint32_t want = i < expected.written ? expected.buffer[i] : UNTOUCHED;
        EXPECT_EQ(buffer[i], want) << "value " << i;
    }
}

// Test names come from the codes and must be unique in a suite, so a code may appear just once in
// the list.
INSTANTIATE_TEST_SUITE_P(Fixture, TranslitBehaviourTest,
                         testing::ValuesIn(behaviours_and_unlisted_codes()),
                         [](const auto &info) { return icv_test::test_name_of(info.param.code); });

TEST_F(TranslitFixtureTest, CountsEveryCallUntilReset) {
    std::vector<uint32_t> buffer(TRANSLIT_BUF_CHARS);
    size_t len = 0;
    // A success, a declined code and an unlisted one: a call counts whatever its result.
    const uint32_t codes[] = {translit_fixture::ONE_VALUE, translit_fixture::DECLINED, 0x41};
    // The count lives in the library and may include calls of earlier tests.
    reset_calls_();
    for (uint32_t code : codes) {
        transliterate_(buffer.data(), &len, &code, sizeof code);
    }
    EXPECT_EQ(calls_(), 3);
    reset_calls_();
    EXPECT_EQ(calls_(), 0);
}

TEST_F(TranslitFixtureTest, AnEmptyRunHasNoTransliteration) {
    std::vector<uint32_t> buffer(TRANSLIT_BUF_CHARS, UNTOUCHED);
    size_t len = UNTOUCHED_LEN;
    // A code that would otherwise succeed, so the 0 must come from the zero length and not from
    // the lookup.
    const uint32_t code = translit_fixture::ONE_VALUE;
    EXPECT_EQ(transliterate_(buffer.data(), &len, &code, 0), 0);
    EXPECT_EQ(len, UNTOUCHED_LEN);
    EXPECT_EQ(buffer[0], UNTOUCHED);
}

}  // namespace
