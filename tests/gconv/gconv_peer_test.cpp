// The adapter against glibc's own BIG5 module on the same inputs: glibc's
// iconv program and iconv(3) must end, report and write alike for BIG5PLUS
// and for BIG5, for characters non-identical in both, illegal and cut
// input, under no flag, //TRANSLIT, //IGNORE and iconv -c, in both
// directions. The inputs hold only characters the two encodings map alike.
// The tree's modules load no transliteration library, as glibc's C locale
// has no transliteration for these characters.
#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/module_reference.h"
#include "tests/support/scratch_files.h"

namespace {

using namespace std::string_literals;
using icv_test::child_result;
using icv_test::first_difference;
using icv_test::scratch_file;

// glibc reads its configuration once, at the first iconv_open of the process.
const bool gconv_path_set = setenv("GCONV_PATH", ICV_PLAIN_GCONV_DIR, 1) == 0;

constexpr size_t ICONV_FAILED = static_cast<size_t>(-1);

// "%" in an encoding name stands for BIG5 or BIG5PLUS.
struct peer_case {
    const char *name;
    const char *from;
    const char *to;
    std::string input;
};

void PrintTo(const peer_case &c, std::ostream *os) {
    *os << c.name;
}

// U+4E2D and U+4E00 are A4A4 and A440 in both; é, U+1F600 and U+20AC
// (A3E1 in glibc's BIG5 only) are left out or non-identical in both.
const std::string ZHONG = "\xE4\xB8\xAD";
const std::string E_ACUTE = "\xC3\xA9";
const std::string GRIN = "\xF0\x9F\x98\x80";
const std::string MANY_ZHONG = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) {
        s += ZHONG;
    }
    return s;
}();
const std::string MANY_YI_BIG5 = [] {
    std::string s;
    for (int i = 0; i < 20000; ++i) {
        s += "\xA4\x40";
    }
    return s;
}();

// ASCII before a non-identical character at the end of the adapter's pieces.
std::string ascii_then(size_t ascii_chars, const std::string &tail) {
    return std::string(ascii_chars, 'a') + tail;
}

// UCS-4 values, big-endian or in the host's order (WCHAR_T, glibc's own
// internal form).
std::string ucs4be(std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            s += static_cast<char>(v >> shift);
        }
    }
    return s;
}

std::string wchar_t_units(std::initializer_list<uint32_t> values) {
    std::string s;
    for (uint32_t v : values) {
        s.append(reinterpret_cast<const char *>(&v), sizeof v);
    }
    return s;
}

const peer_case PEER_CASES[] = {
    {"utf8_non_id_after_1023", "UTF-8", "%", ascii_then(1023, E_ACUTE + "b")},
    {"utf8_non_id_after_1024", "UTF-8", "%", ascii_then(1024, E_ACUTE + "b")},
    {"utf8_non_id_after_1025", "UTF-8", "%", ascii_then(1025, E_ACUTE + "b")},
    {"utf8_non_id", "UTF-8", "%", "caf" + E_ACUTE + " " + ZHONG + " x"},
    {"utf8_non_id_twice", "UTF-8", "%", "a" + E_ACUTE + ZHONG + E_ACUTE + "b"},
    {"utf8_non_id_beyond_bmp", "UTF-8", "%", "A" + GRIN + "B" + ZHONG},
    {"utf8_non_id_first", "UTF-8", "%", E_ACUTE + "x"},
    {"utf8_illegal", "UTF-8", "%", "A" + ZHONG + "\xFF" + "B"},
    {"utf8_non_id_then_illegal", "UTF-8", "%", "A" + E_ACUTE + "B\xFF" + "C"},
    {"utf8_cut", "UTF-8", "%", "A" + ZHONG + "\xE4\xB8"},
    {"utf8_non_id_then_cut", "UTF-8", "%", E_ACUTE + "A\xE4\xB8"},
    {"utf8_non_id_deep", "UTF-8", "%", MANY_ZHONG + E_ACUTE + MANY_ZHONG},
    {"ucs2be_non_id", "UCS-2BE", "%", "\x00\x61\x00\xE9\x4E\x2D\x00\x62"s},
    {"ucs2be_illegal", "UCS-2BE", "%", "\x00\x61\xD8\x00\x4E\x2D"s},
    {"ucs2be_cut", "UCS-2BE", "%", "\x00\x61\x4E"s},
    {"utf16le_beyond_bmp", "UTF-16LE", "%", "\x61\x00\x3D\xD8\x00\xDE\x62\x00"s},
    {"ucs4_beyond_unicode", "UCS-4", "%", "\x00\x00\x00\x61\x00\x11\x00\x00\x00\x00\x00\x62"s},
    // Surrogates are no characters: UTF-8, through which the adapter hands
    // them on, cannot hold them.
    {"ucs4be_first_surrogate", "UCS-4BE", "%", ucs4be({0x61, 0xD800, 0x62})},
    {"ucs4be_last_surrogate", "UCS-4BE", "%", ucs4be({0x61, 0xDFFF, 0x62})},
    {"ucs4be_around_the_surrogates", "UCS-4BE", "%", ucs4be({0xD7FF, 0xDFFF, 0xE000, 0x61})},
    {"wchar_t_first_surrogate", "WCHAR_T", "%", wchar_t_units({0x61, 0xD800, 0x62})},
    {"wchar_t_last_surrogate", "WCHAR_T", "%", wchar_t_units({0x61, 0xDFFF, 0x62})},
    {"wchar_t_surrogates_in_a_row", "WCHAR_T", "%", wchar_t_units({0xD800, 0xDFFF, 0x4E00})},
    {"decode_to_utf8", "%", "UTF-8", "a\xA4\x40\xA4\xA4z"},
    {"decode_bad_trail", "%", "UTF-8",
     "a\xA4\x40\xA4\x20"
     "b"},
    {"decode_bad_trail_twice", "%", "UTF-8",
     "a\xA4\x20\xA4\x40\xA4\x0A"
     "b"},
    // A lead byte before an ASCII byte that completes no character is
    // illegal alone; the ASCII byte is kept.
    {"decode_lead_before_del", "%", "UTF-8",
     "a\xA4\x7F"
     "b"},
    {"decode_lead_without_codes_before_ascii", "%", "UTF-8",
     "a\x84\x40\xFE\x7E"
     "b"},
    {"decode_cut", "%", "UTF-8", "a\xA4\x40\xA4"},
    {"decode_bad_then_cut", "%", "UTF-8", "a\xA4\x20\xA4"},
    {"decode_deep_bad_trail", "%", "UTF-8", MANY_YI_BIG5 + "\xA4\x20" + MANY_YI_BIG5},
    {"decode_to_ucs2be", "%", "UCS-2BE", "a\xA4\x40\xA4\xA4"},
    {"decode_to_utf16", "%", "UTF-16", "a\xA4\x40"},
    // The character is non-identical in the next step: it stops inside the
    // adapter's output.
    {"decode_to_latin1_non_id", "%", "ISO-8859-1",
     "ab\xA4\x40"
     "cd"},
    {"decode_deep_to_latin1_non_id", "%", "ISO-8859-1", "ab" + MANY_YI_BIG5},
    {"decode_to_euc_tw", "%", "EUC-TW", "a\xA4\x40\xA4\xA4"},
    {"decode_to_big5", "%", "BIG5", "a\xA4\x40\xA4\xA4"},
};

struct handling {
    const char *name;
    const char *suffix;
    std::vector<std::string> options;  // of the iconv program
};

void PrintTo(const handling &h, std::ostream *os) {
    *os << h.name;
}

const handling HANDLINGS[] = {
    {"plain", "", {}},
    {"translit", "//TRANSLIT", {}},
    {"ignore", "//IGNORE", {}},
    {"translit_ignore", "//TRANSLIT//IGNORE", {}},
};

// iconv -c is the program's own option.
const handling PROGRAM_ONLY_HANDLINGS[] = {
    {"c", "", {"-c"}},
    {"c_translit", "//TRANSLIT", {"-c"}},
};

std::string charset(const char *pattern, const char *big5_name) {
    return std::string(pattern) == "%" ? big5_name : pattern;
}

using peer_param = std::tuple<peer_case, handling>;

class PeerTest : public testing::TestWithParam<peer_param> {
  protected:
    void SetUp() override { ASSERT_TRUE(gconv_path_set); }
};

class ProgramPeerTest : public PeerTest {};

child_result run_program(const peer_case &c, const handling &h, const char *big5_name,
                         const std::string &input_path) {
    std::vector<std::string> args = h.options;
    std::string to = charset(c.to, big5_name) + h.suffix;
    args.insert(args.end(), {"-f", charset(c.from, big5_name), "-t", to, input_path});
    return icv_test::run_in_environment(ICONV_PROGRAM, args,
                                        {"GCONV_PATH=" ICV_PLAIN_GCONV_DIR, "LC_ALL=C"});
}

TEST_P(ProgramPeerTest, IconvProgramEndsReportsAndWritesAsWithBig5) {
    const auto &[c, h] = GetParam();
    scratch_file input(c.input);
    child_result big5 = run_program(c, h, "BIG5", input.path());
    child_result big5plus = run_program(c, h, "BIG5PLUS", input.path());
    EXPECT_EQ(big5plus.exit_code, big5.exit_code) << big5plus.err;
    EXPECT_EQ(big5plus.err, big5.err);
    EXPECT_EQ(first_difference(big5plus.out, big5.out), "");
}

// What one iconv(3) call did.
struct call_record {
    size_t result;
    int error;
    size_t consumed;
    std::string output;

    bool operator==(const call_record &) const = default;
};

std::ostream &operator<<(std::ostream &os, const call_record &r) {
    return os << "{result " << static_cast<long long>(r.result) << ", errno " << r.error
              << ", consumed " << r.consumed << ", " << r.output.size() << " bytes}";
}

// Calls as a streaming caller makes them with `room` bytes of output each:
// after E2BIG it goes on from where the call stopped, until the input is
// used up, cut short or illegal; then a flush.
std::vector<call_record> call_trace(const peer_case &c, const handling &h, const char *big5_name,
                                    size_t room) {
    std::vector<call_record> trace;
    std::string to = charset(c.to, big5_name) + h.suffix;
    iconv_t cd = iconv_open(to.c_str(), charset(c.from, big5_name).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << to;
        return trace;
    }
    char *in_ptr = const_cast<char *>(c.input.data());
    size_t in_left = c.input.size();
    std::string out(room, '\0');
    for (int calls = 0; calls < 200000; ++calls) {
        char *out_ptr = out.data();
        size_t out_left = room;
        size_t in_before = in_left;
        errno = 0;
        size_t result = iconv(cd, in_left == 0 ? nullptr : &in_ptr, &in_left, &out_ptr, &out_left);
        int error = result == ICONV_FAILED ? errno : 0;
        trace.push_back(call_record{result, error, in_before - in_left,
                                    std::string(out.data(), room - out_left)});
        if (in_before == 0 || error == EINVAL || error == EILSEQ) {
            break;
        }
    }
    iconv_close(cd);
    return trace;
}

TEST_P(PeerTest, IconvCallsEndReportAndWriteAsWithBig5) {
    const auto &[c, h] = GetParam();
    for (size_t room : {size_t{1} << 20, size_t{5}}) {
        std::vector<call_record> big5 = call_trace(c, h, "BIG5", room);
        std::vector<call_record> big5plus = call_trace(c, h, "BIG5PLUS", room);
        ASSERT_FALSE(big5.empty());
        ASSERT_EQ(big5plus.size(), big5.size())
            << "room " << room << "\nBIG5PLUS " << testing::PrintToString(big5plus) << "\nBIG5     "
            << testing::PrintToString(big5);
        for (size_t i = 0; i < big5.size(); ++i) {
            EXPECT_EQ(big5plus[i], big5[i]) << "call " << i << ", room " << room;
            EXPECT_EQ(first_difference(big5plus[i].output, big5[i].output), "");
        }
    }
}

// One call over the whole input with ample room, then a flush.
call_record convert_and_flush(iconv_t cd, const std::string &input) {
    std::string out(4 * input.size() + 64, '\0');
    char *in_ptr = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    errno = 0;
    size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    int error = result == ICONV_FAILED ? errno : 0;
    iconv(cd, nullptr, nullptr, &out_ptr, &out_left);
    return call_record{result, error, input.size() - in_left,
                       std::string(out.data(), out.size() - out_left)};
}

// Every name iconv -l lists.
std::vector<std::string> glibc_charsets() {
    child_result list = icv_test::run_in_environment(
        ICONV_PROGRAM, {"-l"}, {"GCONV_PATH=" ICV_PLAIN_GCONV_DIR, "LC_ALL=C"});
    EXPECT_EQ(list.exit_code, 0);
    std::vector<std::string> names;
    std::string name;
    for (char ch : list.out + "\n") {
        if (ch == '\n' || ch == ' ' || ch == ',') {
            if (name.size() > 2 && name.ends_with("//")) {
                names.push_back(name.substr(0, name.size() - 2));
            }
            name.clear();
        } else {
            name += ch;
        }
    }
    return names;
}

// ASCII, U+4E00 and U+4E2D, which BIG5 and BIG5+ both write as A440 and A4A4.
const std::string COMMON_BIG5 = "Az 09\xA4\x40\xA4\xA4!\n";

struct charset_outcome {
    call_record from_big5;
    call_record to_big5;
};

charset_outcome round_trip(const std::string &charset, const char *big5_name,
                           const std::string &in_charset) {
    charset_outcome outcome{};
    iconv_t decode = iconv_open(charset.c_str(), big5_name);
    if (decode == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << charset << " from " << big5_name;
        return outcome;
    }
    outcome.from_big5 = convert_and_flush(decode, COMMON_BIG5);
    iconv_close(decode);
    iconv_t encode = iconv_open(big5_name, charset.c_str());
    if (encode == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << big5_name << " from " << charset;
        return outcome;
    }
    outcome.to_big5 = convert_and_flush(encode, in_charset);
    iconv_close(encode);
    return outcome;
}

bool opens(const std::string &to, const std::string &from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    iconv_close(cd);
    return true;
}

// Each encoding glibc converts BIG5 to and from: BIG5PLUS goes both ways as
// BIG5 does, through the decoding and the encoding step, on text both map
// alike (whatever of it is non-identical in the other encoding).
TEST(EveryGlibcCharsetTest, ConvertsToAndFromBig5PlusAsBig5Does) {
    ASSERT_TRUE(gconv_path_set);
    size_t compared = 0;
    size_t whole_round_trips = 0;
    for (const std::string &charset : glibc_charsets()) {
        if (!opens(charset, "BIG5") || !opens("BIG5", charset)) {
            continue;
        }
        ++compared;
        charset_outcome big5 = round_trip(charset, "BIG5", "");
        std::string text = big5.from_big5.output;
        big5 = round_trip(charset, "BIG5", text);
        charset_outcome big5plus = round_trip(charset, "BIG5PLUS", text);
        EXPECT_EQ(big5plus.from_big5, big5.from_big5) << charset;
        EXPECT_EQ(big5plus.to_big5, big5.to_big5) << charset;
        if (big5.from_big5.result == 0 && big5.to_big5.output == COMMON_BIG5) {
            ++whole_round_trips;
        }
    }
    EXPECT_GT(compared, 1000u);
    // The Unicode encodings, EUC-TW, BIG5-HKSCS, CP950 and their aliases.
    EXPECT_GT(whole_round_trips, 50u);
}

std::string peer_name(const testing::TestParamInfo<peer_param> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(, PeerTest,
                         testing::Combine(testing::ValuesIn(PEER_CASES),
                                          testing::ValuesIn(HANDLINGS)),
                         peer_name);
INSTANTIATE_TEST_SUITE_P(, ProgramPeerTest,
                         testing::Combine(testing::ValuesIn(PEER_CASES),
                                          testing::ValuesIn(HANDLINGS)),
                         peer_name);
INSTANTIATE_TEST_SUITE_P(Option, ProgramPeerTest,
                         testing::Combine(testing::ValuesIn(PEER_CASES),
                                          testing::ValuesIn(PROGRAM_ONLY_HANDLINGS)),
                         peer_name);

}  // namespace
