// The decoder on input whose bytes do not all make characters: byte-order
// marks and shift sequences, which glibc consumes without output, and bytes
// it cannot decode after them, wherever a chunk ends. glibc's iconv program
// is the peer: big5pconv must write what the UTF-8 module makes of iconv's
// UTF-8 decoding of the same file, and exit and complain as iconv does.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/converter/converter_harness.h"
#include "tests/support/catalog_text.h"

namespace converter_test {
namespace {

constexpr const char PEER_ICONV[] = ICONV_PROGRAM;
// A decoder that stops moving must fail the test, not hang it.
constexpr std::chrono::seconds TIME_LIMIT{30};
// iconv's messages untranslated, as big5pconv writes its own.
constexpr const char ENV_PROGRAM[] = "/usr/bin/env";
constexpr const char PEER_LOCALE[] = "LC_ALL=C";

std::string bytes_of(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

std::string swap_units(const std::string &ucs2) {
    std::string swapped = ucs2;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    return swapped;
}

const std::string LE_MARK = bytes_of({0xFF, 0xFE});
const std::string BE_MARK = bytes_of({0xFE, 0xFF});
// Big5 has all of it.
const std::string TEXT = "Big5 中文\n";
const std::string TEXT_UCS2BE = utf8_to_ucs2be(TEXT);
// U+1F600 as a UTF-16LE surrogate pair, and in UTF-8: a character non-identical in BIG5+.
const std::string SMILEY_UTF16LE = bytes_of({0x3D, 0xD8, 0x00, 0xDE});
const std::string SMILEY = "\xF0\x9F\x98\x80";
// A high surrogate followed by no low one, but by "A".
const std::string LONE_SURROGATE_UTF16LE = bytes_of({0x00, 0xD8, 0x41, 0x00});
const std::string ZERO_WIDTH_NO_BREAK_SPACE = "\xEF\xBB\xBF";

// ISO-2022-JP: shifts to JIS X 0208 and back to ASCII; 日本 in JIS X 0208.
const std::string TO_KANJI = "\x1B$B";
const std::string TO_ASCII = "\x1B(B";
const std::string NIHON_JIS = "\x46\x7C\x4B\x5C";
const std::string NIHON = "日本";
// No JIS X 0208 character.
const std::string BAD_KANJI = "\x21\x7F";
// ISO-2022-JP-3: a shift to JIS X 0213 plane 2, and U+2000B in it.
const std::string TO_PLANE_TWO = "\x1B$(O";
const std::string U2000B_JIS = "\x2E\x22";
const std::string U2000B = "\xF0\xA0\x80\x8B";

struct decoder_case {
    const char *name;
    const char *from_code;
    std::string bytes;
    std::string carries;  // UTF-8 of the text before any stop, as iconv decodes it
    const char *stop;     // iconv's complaint, null when all of it converts
};

// Names the case in failure messages.
void PrintTo(const decoder_case &c, std::ostream *os) {
    *os << c.name;
}

constexpr const char INCOMPLETE[] = "incomplete character or shift sequence at end of buffer";

const decoder_case CASES[] = {
    {"LittleEndianMarkAlone", "UTF-16", LE_MARK, "", nullptr},
    {"BigEndianMarkAlone", "UTF-16", BE_MARK, "", nullptr},
    {"LittleEndianMarkThenText", "UTF-16", LE_MARK + swap_units(TEXT_UCS2BE), TEXT, nullptr},
    {"BigEndianMarkThenText", "UTF-16", BE_MARK + TEXT_UCS2BE, TEXT, nullptr},
    // Only the first mark is one; the second is a character of the text.
    {"MarkThenZeroWidthNoBreakSpace", "UTF-16", LE_MARK + LE_MARK + swap_units(TEXT_UCS2BE),
     ZERO_WIDTH_NO_BREAK_SPACE + TEXT, nullptr},
    {"MarkThenHalfAUnit", "UTF-16", LE_MARK + "A", "", INCOMPLETE},
    {"MarkThenCharacterOutsideTheBmp", "UTF-16", LE_MARK + SMILEY_UTF16LE + swap_units(TEXT_UCS2BE),
     SMILEY + TEXT, nullptr},
    // The stop is at the bytes, after the mark, whatever the chunks.
    {"MarkThenLoneSurrogate", "UTF-16", LE_MARK + LONE_SURROGATE_UTF16LE + swap_units(TEXT_UCS2BE),
     "", "illegal input sequence at position 2"},
    {"TextThenLoneSurrogate", "UTF-16", LE_MARK + swap_units(TEXT_UCS2BE) + LONE_SURROGATE_UTF16LE,
     TEXT, "illegal input sequence at position 18"},
    // The shifts take bytes 2-4 and 9-11.
    {"ShiftsAroundKanji", "ISO-2022-JP", "AB" + TO_KANJI + NIHON_JIS + TO_ASCII + "C\n",
     "AB" + NIHON + "C\n", nullptr},
    {"EndsInShiftToAscii", "ISO-2022-JP", "AB" + TO_KANJI + NIHON_JIS + TO_ASCII, "AB" + NIHON,
     nullptr},
    {"OnlyShiftToKanji", "ISO-2022-JP", TO_KANJI, "", nullptr},
    {"OnlyShiftToAscii", "ISO-2022-JP", TO_ASCII, "", nullptr},
    {"ShiftsWithNothingBetween", "ISO-2022-JP", TO_KANJI + TO_ASCII + TO_KANJI + NIHON_JIS, NIHON,
     nullptr},
    {"ShiftCutOffAtEnd", "ISO-2022-JP", "AB" + TO_KANJI.substr(0, 2), "AB", INCOMPLETE},
    {"KanjiCutOffAfterShift", "ISO-2022-JP", "AB" + TO_KANJI + NIHON_JIS.substr(0, 1), "AB",
     INCOMPLETE},
    // iconv reports the bytes themselves, after the shift.
    {"ShiftThenBadKanji", "ISO-2022-JP", "A" + TO_KANJI + BAD_KANJI + TO_ASCII, "A",
     "illegal input sequence at position 4"},
    {"ShiftThenCharacterOutsideTheBmp", "ISO-2022-JP-3", "A" + TO_PLANE_TWO + U2000B_JIS + TO_ASCII,
     "A" + U2000B, nullptr},
};

// Small sizes put every mark and shift above at a chunk's end or across
// one (a size of 1 both); the last takes each file whole.
constexpr size_t BUFFER_SIZES[] = {1, 2, 3, 4, 5, 6, 7, 65536};

enum class source { file, pipe, pipe_byte_by_byte };

const char *source_name(source from) {
    switch (from) {
        case source::file:
            return "File";
        case source::pipe:
            return "Pipe";
        case source::pipe_byte_by_byte:
            return "PipeByteByByte";
    }
    return "";
}

void PrintTo(source from, std::ostream *os) {
    *os << source_name(from);
}

child_result run_timed(const std::vector<std::string> &argv, child_request request = {}) {
    request.argv = argv;
    request.time_limit = TIME_LIMIT;
    return run_child(request);
}

// iconv names itself as it was run; messages are "PROGRAM: message" lines,
// as big5pconv's are.
const std::string PEER_PREFIX = std::string(PEER_ICONV) + ": ";

std::string as_converter_messages(const std::string &peer_err) {
    std::string renamed;
    size_t start = 0;
    while (start < peer_err.size()) {
        size_t end = peer_err.find('\n', start);
        end = end == std::string::npos ? peer_err.size() : end + 1;
        std::string line = peer_err.substr(start, end - start);
        if (line.compare(0, PEER_PREFIX.size(), PEER_PREFIX) == 0) {
            line = "big5pconv: " + line.substr(PEER_PREFIX.size());
        }
        renamed += line;
        start = end;
    }
    return renamed;
}

class DecoderSilentBytes
    : public ::testing::TestWithParam<std::tuple<decoder_case, size_t, source>> {
  protected:
    const decoder_case &the_case() const { return std::get<0>(GetParam()); }
    size_t buffer_size() const { return std::get<1>(GetParam()); }
    source from() const { return std::get<2>(GetParam()); }

    child_result run_big5pconv(const std::string &path) const {
        std::vector<std::string> argv = {CONVERTER_PATH, "-f", the_case().from_code,
                                         "--buffer-size=" + std::to_string(buffer_size())};
        child_request request;
        if (from() == source::file) {
            argv.push_back(path);
        } else {
            argv.push_back("-");
            request.stdin_data = the_case().bytes;
            request.stdin_piece = from() == source::pipe_byte_by_byte ? 1 : 0;
        }
        return run_timed(argv, request);
    }

    scratch_dir dir_;
};

TEST_P(DecoderSilentBytes, ConvertLikeGlibcIconv) {
    const decoder_case &c = the_case();
    std::string path = dir_.write("input", c.bytes);
    child_result peer =
        run_timed({ENV_PROGRAM, PEER_LOCALE, PEER_ICONV, "-f", c.from_code, "-t", "UTF-8", path});
    ASSERT_EQ(peer.exit_code, c.stop == nullptr ? 0 : 1) << peer.err;
    ASSERT_EQ(peer.err, c.stop == nullptr ? "" : PEER_PREFIX + c.stop + "\n");
    ASSERT_TRUE(same_bytes(peer.out, c.carries)) << "iconv's decoding";

    module_run reference = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, 0, peer.out);
    ASSERT_EQ(reference.first_error(), 0) << "the module stopped on iconv's decoding";
    child_result run = run_big5pconv(path);
    ASSERT_FALSE(run.timed_out) << "big5pconv did not finish in " << TIME_LIMIT.count() << " s";
    expect_run(run, {peer.exit_code, reference.output,
                     as_converter_messages(peer.err) +
                         (peer.exit_code == 0 ? loss_warning(reference.result) : "")});
}

std::string size_name(size_t buffer_size) {
    return buffer_size >= 65536 ? "Whole" : "Buffer" + std::to_string(buffer_size);
}

std::string case_name(const ::testing::TestParamInfo<DecoderSilentBytes::ParamType> &info) {
    return std::string(std::get<0>(info.param).name) + "_" + size_name(std::get<1>(info.param)) +
           "_" + source_name(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    MarksAndShifts, DecoderSilentBytes,
    ::testing::Combine(::testing::ValuesIn(CASES), ::testing::ValuesIn(BUFFER_SIZES),
                       ::testing::Values(source::file, source::pipe, source::pipe_byte_by_byte)),
    case_name);

// What the decoder learns of one file (a mark read, shifts read without a
// character yet) must not reach the next; iconv counts positions in each
// file from its first byte.
struct two_files_case {
    const char *name;
    const char *from_code;
    std::string first;
    std::string second;
    std::string carries;
    const char *stop;
};

void PrintTo(const two_files_case &c, std::ostream *os) {
    *os << c.name;
}

const two_files_case TWO_FILES_CASES[] = {
    {"MarkInEach", "UTF-16", LE_MARK + swap_units(TEXT_UCS2BE), LE_MARK + LONE_SURROGATE_UTF16LE,
     TEXT, "illegal input sequence at position 2"},
    // Each file starts in the initial state: what would be a bad kanji after
    // the shift is ASCII in the next file.
    {"ShiftAtTheEndOfTheFirst", "ISO-2022-JP", "A" + TO_KANJI, BAD_KANJI, "A" + BAD_KANJI, nullptr},
};

class DecoderTwoFiles : public ::testing::TestWithParam<std::tuple<two_files_case, size_t>> {
  protected:
    scratch_dir dir_;
};

TEST_P(DecoderTwoFiles, ConvertLikeGlibcIconv) {
    const auto &[c, size] = GetParam();
    std::string first = dir_.write("first", c.first);
    std::string second = dir_.write("second", c.second);
    child_result peer = run_timed(
        {ENV_PROGRAM, PEER_LOCALE, PEER_ICONV, "-f", c.from_code, "-t", "UTF-8", first, second});
    ASSERT_EQ(peer.err, c.stop == nullptr ? "" : PEER_PREFIX + c.stop + "\n");
    ASSERT_TRUE(same_bytes(peer.out, c.carries)) << "iconv's decoding";

    module_run reference = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, 0, peer.out);
    ASSERT_EQ(reference.first_error(), 0) << "the module stopped on iconv's decoding";
    child_result run = run_timed({CONVERTER_PATH, "-f", c.from_code,
                                  "--buffer-size=" + std::to_string(size), first, second});
    ASSERT_FALSE(run.timed_out) << "big5pconv did not finish in " << TIME_LIMIT.count() << " s";
    expect_run(run, {peer.exit_code, reference.output,
                     as_converter_messages(peer.err) +
                         (peer.exit_code == 0 ? loss_warning(reference.result) : "")});
}

INSTANTIATE_TEST_SUITE_P(MarksAndShifts, DecoderTwoFiles,
                         ::testing::Combine(::testing::ValuesIn(TWO_FILES_CASES),
                                            ::testing::ValuesIn(BUFFER_SIZES)),
                         [](const ::testing::TestParamInfo<DecoderTwoFiles::ParamType> &info) {
                             size_t size = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (size >= 65536 ? "_Whole" : "_Buffer" + std::to_string(size));
                         });

}  // namespace
}  // namespace converter_test
