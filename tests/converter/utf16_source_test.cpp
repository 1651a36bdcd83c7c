// UTF-16 input goes to the UTF-16LE and UTF-16BE modules as it is given:
// their output must be what the UTF-8 module makes of glibc's iconv(1)
// decoding of the same bytes, with iconv's stops at the same positions,
// wherever a read cuts a surrogate pair; the options must count and write
// what they did on that decoding, positions and escapes being those of the
// UTF-16 input.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "tests/converter/converter_harness.h"
#include "tests/converter/test_inputs.h"
#include "tests/support/catalog_text.h"

namespace converter_test {
namespace {

constexpr const char PEER_ICONV[] = ICONV_PROGRAM;
constexpr const char ENV_PROGRAM[] = "/usr/bin/env";
const std::string PEER_PREFIX = std::string(PEER_ICONV) + ": ";

enum class order { little, big };

// The units in the order's bytes; any unit, lone surrogates too.
std::string utf16(const std::u16string &units, order byte_order) {
    std::string bytes;
    for (char16_t unit : units) {
        char high = static_cast<char>(unit >> 8);
        char low = static_cast<char>(unit & 0xFF);
        bytes += byte_order == order::little ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

const char16_t HIGH = 0xD83D;  // of U+1F600, non-identical in BIG5+
const char16_t LOW = 0xDE00;
const char16_t MARK = 0xFEFF;
const std::u16string TEXT = u"Big5 中文\n";

struct peer_case {
    const char *name;
    std::u16string units;
    std::string tail;  // bytes after the units
};

void PrintTo(const peer_case &c, std::ostream *os) {
    *os << c.name;
}

const peer_case PEER_CASES[] = {
    {"Text", TEXT + u"\U0001F600 \U00020000" + TEXT, ""},
    {"MarkWithinText", TEXT + MARK + TEXT, ""},
    {"LeadingMark", MARK + TEXT, ""},
    {"LoneHighBeforeAscii", TEXT + HIGH + u"A" + TEXT, ""},
    {"TwoHighsThenPair", TEXT + HIGH + HIGH + LOW, ""},
    {"LoneLow", TEXT + LOW + TEXT, ""},
    {"HighAtTheEnd", TEXT + HIGH, ""},
    {"PairCutAtTheEnd", TEXT + HIGH, std::string(1, '\x00')},
    {"OddLastByte", TEXT, "A"},
};

// Small reads cut every pair and every unit somewhere.
constexpr size_t BUFFER_SIZES[] = {1, 2, 3, 5, 65536};

child_result peer_decoding(const char *from_code, const std::string &path) {
    child_request request;
    request.argv = {ENV_PROGRAM, "LC_ALL=C", PEER_ICONV, "-f", from_code, "-t", "UTF-8", path};
    return run_child(request);
}

std::string as_converter_message(const std::string &peer_err) {
    return peer_err.starts_with(PEER_PREFIX) ? "big5pconv: " + peer_err.substr(PEER_PREFIX.size())
                                             : peer_err;
}

order order_of(const std::string &from_code) {
    return from_code.ends_with("LE") ? order::little : order::big;
}

class Utf16AgainstIconv
    : public ::testing::TestWithParam<std::tuple<peer_case, const char *, size_t>> {
  protected:
    scratch_dir dir_;
};

TEST_P(Utf16AgainstIconv, WritesTheModulesConversionOfIconvsDecoding) {
    const auto &[c, from_code, size] = GetParam();
    const std::string path = dir_.write("input", utf16(c.units, order_of(from_code)) + c.tail);
    child_result peer = peer_decoding(from_code, path);
    module_run reference = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, 0, peer.out);
    ASSERT_EQ(reference.first_error(), 0) << "the module stopped on iconv's decoding";
    child_result run =
        run_converter({"-f", from_code, "--buffer-size=" + std::to_string(size), path});
    expect_run(run, {peer.exit_code, reference.output,
                     as_converter_message(peer.err) +
                         (peer.exit_code == 0 ? loss_warning(reference.result) : "")});
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16AgainstIconv,
                         ::testing::Combine(::testing::ValuesIn(PEER_CASES),
                                            ::testing::Values("UTF-16LE", "UTF16LE", "UTF-16BE",
                                                              "utf16be"),
                                            ::testing::ValuesIn(BUFFER_SIZES)),
                         [](const ::testing::TestParamInfo<Utf16AgainstIconv::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::regex_replace(std::get<1>(info.param), std::regex("-"),
                                                       "_") +
                                    "_" + std::to_string(std::get<2>(info.param));
                         });

// UTF-16 without an order in its name is read as glibc reads it: a mark
// starting the input gives the order and is none of the text (positions
// count it); without one, glibc's order. Each file of a run has its own.
class Utf16WithMarkAgainstIconv
    : public ::testing::TestWithParam<std::tuple<peer_case, std::string, size_t>> {
  protected:
    scratch_dir dir_;
};

TEST_P(Utf16WithMarkAgainstIconv, ReadsTheOrderIconvReads) {
    const auto &[c, mark, size] = GetParam();
    const order byte_order = mark == "\xFE\xFF" ? order::big : order::little;
    const std::string path = dir_.write("input", mark + utf16(c.units, byte_order) + c.tail);
    child_result peer = peer_decoding("UTF-16", path);
    module_run reference = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, 0, peer.out);
    ASSERT_EQ(reference.first_error(), 0) << "the module stopped on iconv's decoding";
    child_result run =
        run_converter({"-f", "UTF-16", "--buffer-size=" + std::to_string(size), path});
    expect_run(run, {peer.exit_code, reference.output,
                     as_converter_message(peer.err) +
                         (peer.exit_code == 0 ? loss_warning(reference.result) : "")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16WithMarkAgainstIconv,
    ::testing::Combine(::testing::ValuesIn(PEER_CASES),
                       ::testing::Values(std::string("\xFF\xFE"), std::string("\xFE\xFF"),
                                         std::string()),
                       ::testing::Values(size_t{1}, size_t{3}, size_t{65536})),
    [](const ::testing::TestParamInfo<Utf16WithMarkAgainstIconv::ParamType> &info) {
        const std::string &mark = std::get<1>(info.param);
        const char *start = mark.empty() ? "_NoMark_" : mark[0] == '\xFE' ? "_BeMark_" : "_LeMark_";
        return std::string(std::get<0>(info.param).name) + start +
               std::to_string(std::get<2>(info.param));
    });

// Each file's mark, or its lack, gives its own order, as the run's decoding
// through iconv(3) gave it; glibc's iconv(1) keeps the first file's order
// for all, so that each file is compared with iconv's run on it alone.
TEST(Utf16WithMark, EachFileHasItsOwnMark) {
    scratch_dir dir;
    const std::vector<std::string> files = {
        dir.write("big", "\xFE\xFF" + utf16(TEXT, order::big)),
        dir.write("little", "\xFF\xFE" + utf16(TEXT, order::little)),
        dir.write("none", utf16(TEXT + HIGH + u"A", order::little))};
    std::string decoded;
    child_result peer;
    for (const std::string &file : files) {
        peer = peer_decoding("UTF-16", file);
        decoded += peer.out;
    }
    ASSERT_EQ(peer.err, PEER_PREFIX + "illegal input sequence at position 16\n");
    module_run reference = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, 0, decoded);
    child_result run = run_converter({"-f", "UTF-16", files[0], files[1], files[2]});
    expect_run(run, {1, reference.output, as_converter_message(peer.err)});
}

// Without -f, a UTF-16 mark names the module reading the file, between
// files the locale's UTF-8 module reads; the mark is none of the text, which
// the report tells by listing no mark dropped, and escapes spell each
// file's own bytes.
TEST(Utf16WithMark, MarkWithoutFromCodeNamesTheModule) {
    scratch_dir dir;
    const std::u16string units = u"caf\u00E9\n";
    const std::string big = dir.write("big", "\xFE\xFF" + utf16(units, order::big));
    const std::string utf8 = dir.write("utf8", "caf\xC3\xA9\n");
    const std::string little = dir.write("little", "\xFF\xFE" + utf16(units, order::little));
    child_result run = run_converter({"--report", "--missing=hex", big, utf8, little});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.out, "cafNI--00NI--E9\ncafNI--C3NI--A9\ncafNI--E9NI--00\n"));
    const std::string acute = "U+00E9 LATIN SMALL LETTER E WITH ACUTE: escaped as NI--";
    EXPECT_EQ(run.err, big + ":1:4: byte 8: " + acute + "00NI--E9\n" + utf8 + ":1:4: byte 3: " +
                           acute + "C3NI--A9\n" + little + ":1:4: byte 8: " + acute +
                           "E9NI--00\n"
                           "big5pconv: 3 characters not in BIG5+\n"
                           "big5pconv:   3 escaped as NI--XX\n");
}

// What each option makes of a small input, as the user sees it: positions
// and escapes are those of the UTF-16 bytes.
struct option_case {
    const char *name;
    std::vector<std::string> args;
    std::u16string units;
    std::string out;
    std::string err;
    int exit_code = 0;
};

void PrintTo(const option_case &c, std::ostream *os) {
    *os << c.name;
}

// "a", a lone high surrogate, "b", U+1F600, "é", "c".
const std::u16string PROBLEMS = std::u16string(u"a") + HIGH + u"b\U0001F600\u00E9c";
// The same without the illegal unit.
const std::u16string NON_IDENTICAL = u"a\U0001F600\u00E9c";

const option_case OPTION_CASES[] = {
    {"IllegalStops", {}, PROBLEMS, "a", "big5pconv: illegal input sequence at position 2\n", 1},
    {"C", {"-c"}, PROBLEMS, "abc", loss_warning(3)},
    {"IllegalDiscard", {"--illegal=discard", "-s"}, PROBLEMS, "ab??c", ""},
    {"IllegalReplace", {"--illegal=replace", "-s"}, PROBLEMS, "a?b??c", ""},
    {"IllegalHex", {"--illegal=hex", "-s"}, PROBLEMS, "aIL--3DIL--D8b??c", ""},
    // High surrogates in a row, each illegal before the next, at every end
    // of a read, then a pair.
    {"HighRunDiscarded",
     {"--illegal=discard", "-s"},
     std::u16string(u"a") + HIGH + HIGH + HIGH + u"b" + HIGH + HIGH + LOW,
     "ab?",
     ""},
    {"HighRunReplaced",
     {"--illegal=replace", "-s"},
     std::u16string(u"a") + HIGH + HIGH + HIGH + u"b" + HIGH + HIGH + LOW,
     "a???b??",
     ""},
    {"HighRunStops",
     {},
     std::u16string(u"a") + HIGH + HIGH,
     "a",
     "big5pconv: illegal input sequence at position 2\n",
     1},
    {"HighRunEndsCut",
     {"--illegal=discard", "-s"},
     std::u16string(u"a") + HIGH + HIGH,
     "a",
     "big5pconv: incomplete character or shift sequence at end of buffer\n",
     1},
    {"MissingHex", {"--missing=hex"}, NON_IDENTICAL, "aNI--3DNI--D8NI--00NI--DENI--E9NI--00c", ""},
    {"MissingDiscard", {"--missing=discard", "-s"}, NON_IDENTICAL, "ac", ""},
    {"MissingStopsAtThePair",
     {"--missing=stop"},
     NON_IDENTICAL,
     "a",
     "big5pconv: illegal input sequence at position 2\n",
     1},
    {"MissingStopsAfterThePair",
     {"--missing=stop"},
     u"ab\u00E9",
     "ab",
     "big5pconv: illegal input sequence at position 4\n",
     1},
    {"Translit", {"-t", "BIG5+//TRANSLIT", "-s"}, NON_IDENTICAL, "a?ec", ""},
    {"Ignore",
     {"-t", "BIG5+//IGNORE"},
     PROBLEMS,
     "abc",
     "big5pconv: 3 characters could not be converted and were dropped\n",
     1},
    {"Verbose",
     {"-v", "--illegal=replace"},
     PROBLEMS + MARK,
     "a?b??c",
     "big5pconv: 2 characters not in BIG5+\n"
     "big5pconv:   2 replaced by \"?\"\n"
     "big5pconv:   1 byte-order marks (U+FEFF) dropped\n"
     "big5pconv:   1 illegal sequences replaced by \"?\"\n"},
    {"Report",
     {"--report", "--illegal=hex", "--missing=hex"},
     PROBLEMS + u"\n\u9FA6",
     "aIL--3DIL--D8bNI--3DNI--D8NI--00NI--DENI--E9NI--00c\n\xF9\xFE",
     "-:1:2: byte 2: illegal bytes 3D D8: escaped as IL--3DIL--D8\n"
     "-:1:4: byte 6: U+1F600 GRINNING FACE: escaped as NI--3DNI--D8NI--00NI--DE\n"
     "-:1:5: byte 10: U+00E9 LATIN SMALL LETTER E WITH ACUTE: escaped as NI--E9NI--00\n"
     "-:2:1: byte 16: U+9FA6 CJK UNIFIED IDEOGRAPH-9FA6: written as the placeholder F9FE\n"
     "big5pconv: 2 characters not in BIG5+\n"
     "big5pconv:   2 escaped as NI--XX\n"
     "big5pconv:   1 written as the placeholder F9FE\n"
     "big5pconv:   1 illegal sequences escaped as IL--XX\n"},
};

// The case's UTF-16LE form; the big-endian one is checked by swapping.
std::string swapped_escapes(const std::string &text) {
    // Escapes spell the bytes in input order: swap each escaped pair.
    std::string swapped = text;
    const std::regex pair("((IL|NI)--([0-9A-F]{2}))((IL|NI)--([0-9A-F]{2}))");
    return std::regex_replace(swapped, pair, "$2--$6$5--$3");
}

std::string swapped_lines(const std::string &err) {
    std::string lines = swapped_escapes(err);
    const std::regex bytes("illegal bytes ([0-9A-F]{2}) ([0-9A-F]{2})");
    return std::regex_replace(lines, bytes, "illegal bytes $2 $1");
}

class Utf16Options : public ::testing::TestWithParam<std::tuple<option_case, order, size_t>> {};

TEST_P(Utf16Options, WriteCountAndReportAtTheUtf16Bytes) {
    const auto &[c, byte_order, size] = GetParam();
    std::vector<std::string> args = {"-f", byte_order == order::little ? "UTF-16LE" : "UTF-16BE",
                                     "--buffer-size=" + std::to_string(size)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    child_request request;
    request.stdin_data = utf16(c.units, byte_order);
    child_result run = run_converter(args, request);
    const bool little = byte_order == order::little;
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(same_bytes(run.out, little ? c.out : swapped_escapes(c.out)));
    EXPECT_EQ(run.err, little ? c.err : swapped_lines(c.err));
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Options,
                         ::testing::Combine(::testing::ValuesIn(OPTION_CASES),
                                            ::testing::Values(order::little, order::big),
                                            ::testing::Values(size_t{1}, size_t{3}, size_t{65536})),
                         [](const ::testing::TestParamInfo<Utf16Options::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == order::little ? "_Le_" : "_Be_") +
                                    std::to_string(std::get<2>(info.param));
                         });

// Without surrogate pairs and U+FFFE or U+FFFF, UTF-16LE is what glibc's
// UCS-2LE decodes, which goes through iconv(3) to the UTF-8 module: every
// handling but hex escapes of non-identical characters (which spell the bytes
// the module reads) must write, count, report and stop as there.
TEST(Utf16AsDecoded, HandlesProblemsAsTheDecodedPath) {
    const std::string &lines = plain_text(20000).utf8.bytes;
    std::u16string pieces[] = {u"\u00E9",
                               u"\u9FA6",
                               std::u16string(1, MARK),
                               std::u16string(1, HIGH),
                               std::u16string(1, LOW),
                               u"NI--A4NI--40"};
    std::string text;
    size_t piece = 0;
    for (size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos;
         start = end + 1) {
        text += icv_test::glibc_convert(lines.substr(start, end + 1 - start), "UTF-8", "UTF-16LE");
        text += utf16(pieces[piece++ % std::size(pieces)], order::little);
    }
    scratch_dir dir;
    const std::string input = dir.write("input", text);
    const std::vector<std::vector<std::string>> handlings = {
        {"-v"},
        {"-v", "-c"},
        {"-v", "--illegal=replace", "--buffer-size=1000"},
        {"--report", "--illegal=discard", "--missing=discard"},
        {"--report", "--illegal=hex", "--missing=translit", "--buffer-size=333"},
        {"-t", "BIG5+//IGNORE"},
        {"--illegal=replace"},
        {"-v", "--illegal=hex", "--restore=ni"},
    };
    for (const std::vector<std::string> &handling : handlings) {
        std::vector<std::string> ours = {"-f", "UTF-16LE"};
        std::vector<std::string> decoded = {"-f", "UCS-2LE"};
        for (std::vector<std::string> *args : {&ours, &decoded}) {
            args->insert(args->end(), handling.begin(), handling.end());
            args->push_back(input);
        }
        SCOPED_TRACE(handling.front() + " " + handling.back());
        child_result run = run_converter(ours);
        child_result expected = run_converter(decoded);
        EXPECT_EQ(run.exit_code, expected.exit_code);
        EXPECT_TRUE(same_bytes(run.out, expected.out));
        EXPECT_EQ(run.err, expected.err);
    }
}

}  // namespace
}  // namespace converter_test
