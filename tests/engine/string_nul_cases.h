// _icv_iconvstr on ASCII stretches around the runs' vector widths (16 and
// 32 characters) with a NUL at every position: the string ends at the NUL,
// or without it under BEH_STR_SKIP_NUL, however the module's runs copy the
// ASCII around it. A run that copies ASCII 16 characters at a time must stop
// before a NUL inside those 16 as the per-character step does.
#ifndef TESTS_ENGINE_STRING_NUL_CASES_H
#define TESTS_ENGINE_STRING_NUL_CASES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

// Every length up to three vector widths.
inline constexpr size_t LONGEST_NUL_STRETCH = 48;
// The output area's bytes past what a call writes, which must stay.
inline constexpr unsigned char UNWRITTEN = 0xA5;

inline bytes ascii_bytes_of(const std::string &ascii, ascii_form form) {
    return ascii_in_form(ascii, form);
}

// Letters, so that a character copied to the wrong place shows; none is an
// escape start.
inline std::string stretch_letters(size_t length) {
    static constexpr char LETTERS[] = "abcdefghjklmopqrstuvwxyz0123456789";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        s += LETTERS[i % (sizeof(LETTERS) - 1)];
    }
    return s;
}

// One string conversion of `letters` with NUL in place of the letter at
// `nul`, against the obvious outcome: the letters before the NUL with the
// NUL and the rest left, or every letter but the NUL with nothing left.
inline void expect_string_around_nul(const icv_api &api, ascii_form source_ascii_bytes,
                                     ascii_form target_ascii_bytes, const std::string &letters,
                                     size_t nul, int flags) {
    bytes input = ascii_bytes_of(letters, source_ascii_bytes);
    for (size_t i = 0; i < source_ascii_bytes; ++i) {
        input[nul * source_ascii_bytes + i] = 0;
    }
    const bool skips = (flags & BEH_STR_SKIP_NUL) != 0;
    std::string kept =
        skips ? letters.substr(0, nul) + letters.substr(nul + 1) : letters.substr(0, nul);
    const bytes want = ascii_bytes_of(kept, target_ascii_bytes);
    const size_t want_in_left = skips ? 0 : (letters.size() - nul) * source_ascii_bytes;

    std::vector<char> in(input.begin(), input.end());
    const size_t room = 2 * letters.size() * target_ascii_bytes;
    std::vector<char> out(room, static_cast<char>(UNWRITTEN));
    size_t in_left = in.size();
    size_t out_left = room;
    const size_t result = api.iconvstr(in.data(), &in_left, out.data(), &out_left, flags);
    SCOPED_TRACE(testing::Message() << "input " << hex(input) << ", flags " << flags);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(in_left, want_in_left);
    ASSERT_LE(out_left, room);
    const size_t written = room - out_left;
    EXPECT_EQ(hex(bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(written))), hex(want));
    for (size_t i = written; i < room; ++i) {
        ASSERT_EQ(static_cast<unsigned char>(out[i]), UNWRITTEN)
            << "changed past the output at " << i;
    }
}

// Every length, every NUL position, with and without BEH_STR_SKIP_NUL.
inline void expect_strings_end_at_every_nul(const icv_api &api, ascii_form source_ascii_bytes,
                                            ascii_form target_ascii_bytes) {
    for (size_t length = 1; length <= LONGEST_NUL_STRETCH; ++length) {
        const std::string letters = stretch_letters(length);
        for (size_t nul = 0; nul < length; ++nul) {
            for (int flags : {0, static_cast<int>(BEH_STR_SKIP_NUL)}) {
                expect_string_around_nul(api, source_ascii_bytes, target_ascii_bytes, letters, nul,
                                         flags);
                if (testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

}  // namespace icv_test

#endif  // TESTS_ENGINE_STRING_NUL_CASES_H
