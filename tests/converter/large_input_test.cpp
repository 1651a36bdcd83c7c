// Tens of megabytes through the converter: the output is right, the peak
// memory does not grow with the input and stays near one input chunk
// whatever --buffer-size asks for.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/converter/converter_harness.h"
#include "tests/support/catalog_text.h"

namespace converter_test {
namespace {

constexpr size_t BLOCK_TEXT_BYTES = 512 * 1024;
constexpr size_t SMALL_INPUT_BYTES = size_t{3} << 20;
constexpr size_t LARGE_INPUT_BYTES = size_t{40} << 20;
// Allocator noise between two runs of the same program.
constexpr long RSS_NOISE_KIB = 1024;
// GNU time forks the program from its own small process. A child spawned
// from the test itself would not do: Linux counts the peak of the memory a
// process had before exec, here the test's, in the child's ru_maxrss.
constexpr const char TIME_PROGRAM[] = "/usr/bin/time";
// --buffer-size from the default's order to hundreds of megabytes.
constexpr size_t BUFFER_SIZES[] = {size_t{64} << 10, size_t{16} << 20, size_t{256} << 20};
// What the stages after the input chunk (decoded text, the module's output,
// the encoder's) hold at most, with the allocator's slack.
constexpr long FIXED_STAGES_KIB = 4 * 1024;
// Input chunks' worth of memory the peak may hold: one chunk is read at a
// time, and twice that still catches a stage that grows with the chunk.
constexpr long CHUNKS_HELD = 2;

// A block of real text in the input's encoding, and what the converter
// makes of it. Blocks convert independently of each other: no option
// carries anything from one block to the next.
struct block {
    std::string bytes;
    std::string converted;
};

std::string swap_units(std::string ucs2) {
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        std::swap(ucs2[i], ucs2[i + 1]);
    }
    return ucs2;
}

// Each way through the converter: a module reading the input as given,
// iconv(3) decoding it first (UCS-2LE), BIG5+ read back.
struct direction_case {
    const char *name;
    const char *from_code;
    const char *to_code;
};

void PrintTo(const direction_case &c, std::ostream *os) {
    *os << c.name;
}

const direction_case DIRECTIONS[] = {
    {"FromUcs2be", "UCS-2BE", "BIG5+"},   {"FromUtf8", "UTF-8", "BIG5+"},
    {"FromUtf16le", "UTF-16LE", "BIG5+"}, {"FromUcs2le", "UCS-2LE", "BIG5+"},
    {"Big5PlusToUtf8", "BIG5+", "UTF-8"}, {"Big5PlusToUtf16le", "BIG5+", "UTF-16LE"},
};

block text_block(const direction_case &c) {
    const std::string &text = icv_test::zh_tw_utf8();
    std::string utf8 = text.substr(0, text.rfind('\n', BLOCK_TEXT_BYTES) + 1);
    std::string units = utf8_to_ucs2be(utf8);
    module_run run = module_reference(ICV_MODULE_PATH, 0, units);
    EXPECT_EQ(run.first_error(), 0);
    std::string from(c.from_code);
    if (from == "BIG5+") {
        module_run back = module_reference(ICV_MODULE_BIG5P_UTF8_PATH, 0, run.output);
        EXPECT_EQ(back.first_error(), 0);
        std::string to(c.to_code);
        return {run.output, to == "UTF-8" ? back.output : swap_units(utf8_to_ucs2be(back.output))};
    }
    // UTF-16LE and UCS-2LE: the BMP's text is the same.
    return {from == "UTF-8" ? utf8 : from == "UCS-2BE" ? units : swap_units(units), run.output};
}

size_t write_repeated(const std::string &path, const std::string &bytes, size_t at_least) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    size_t copies = 0;
    for (; copies * bytes.size() < at_least; ++copies) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_TRUE(out.flush());
    return copies;
}

::testing::AssertionResult holds_copies(const std::string &path, const std::string &bytes,
                                        size_t copies) {
    std::ifstream in(path, std::ios::binary);
    std::string piece(bytes.size(), '\0');
    for (size_t i = 0; i < copies; ++i) {
        if (!in.read(piece.data(), static_cast<std::streamsize>(piece.size()))) {
            return ::testing::AssertionFailure() << "output ends in copy " << i;
        }
        if (::testing::AssertionResult same = same_bytes(piece, bytes); !same) {
            return ::testing::AssertionFailure() << "copy " << i << ": " << same.message();
        }
    }
    if (in.peek() != std::ifstream::traits_type::eof()) {
        return ::testing::AssertionFailure() << "output goes on after " << copies << " copies";
    }
    return ::testing::AssertionSuccess();
}

// Runs the converter under GNU time on repeated blocks.
class ConverterMemory {
  protected:
    // Converts `bytes` (at least) of repeated blocks into a file, checks the
    // output and returns the converter's peak resident memory in KiB.
    long convert_copies(const direction_case &c, const block &b, size_t bytes,
                        const std::vector<std::string> &options = {}) {
        std::string input = dir_.file("input");
        std::string output = dir_.file("output");
        std::string peak = dir_.file("peak");
        size_t copies = write_repeated(input, b.bytes, bytes);
        child_request request;
        request.argv = {TIME_PROGRAM,   "-f", "%M",        "-o", peak,
                        CONVERTER_PATH, "-f", c.from_code, "-t", c.to_code};
        request.argv.insert(request.argv.end(), options.begin(), options.end());
        request.argv.push_back(input);
        request.stdout_path = output;
        child_result run = run_child(request);
        EXPECT_EQ(run.exit_code, 0);
        // Standard error is no terminal, so no progress bar however long the
        // input: at most the count of characters lost.
        EXPECT_TRUE(run.err.empty() || is_loss_warning(run.err)) << run.err;
        EXPECT_TRUE(holds_copies(output, b.converted, copies));
        return std::stol(read_file(peak));
    }

    scratch_dir dir_;
};

class LargeInput : public ConverterMemory, public ::testing::TestWithParam<direction_case> {
  protected:
    long convert_copies(const block &b, size_t bytes) {
        return ConverterMemory::convert_copies(GetParam(), b, bytes);
    }
};

TEST_P(LargeInput, ConvertsInMemoryThatDoesNotGrowWithTheInput) {
    block b = text_block(GetParam());
    long small_rss = convert_copies(b, SMALL_INPUT_BYTES);
    long large_rss = convert_copies(b, LARGE_INPUT_BYTES);
    EXPECT_GT(small_rss, 0);
    EXPECT_LE(large_rss, small_rss + RSS_NOISE_KIB)
        << "peak RSS " << small_rss << " KiB for " << SMALL_INPUT_BYTES << " bytes, " << large_rss
        << " KiB for " << LARGE_INPUT_BYTES;
}

using memory_case = std::tuple<direction_case, size_t>;

class BoundedMemory : public ConverterMemory, public ::testing::TestWithParam<memory_case> {};

// A chunk takes memory only as far as a read fills it: the bound counts the
// chunk or the whole input, whichever is smaller, so that an eager buffer
// fails on the one-block input.
TEST_P(BoundedMemory, PeakStaysWithinAFewChunksPlusAConstant) {
#ifdef ICV_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory grows with every allocation";
#endif
    const auto &[direction, buffer_bytes] = GetParam();
    block b = text_block(direction);
    long baseline = convert_copies(direction, b, 1);
    EXPECT_GT(baseline, 0);
    for (size_t input_bytes : {size_t{1}, LARGE_INPUT_BYTES}) {
        size_t copies = (input_bytes + b.bytes.size() - 1) / b.bytes.size();
        size_t filled = std::min(buffer_bytes, copies * b.bytes.size());
        long rss = convert_copies(direction, b, input_bytes,
                                  {"--buffer-size=" + std::to_string(buffer_bytes)});
        long bound = baseline + FIXED_STAGES_KIB + CHUNKS_HELD * static_cast<long>(filled >> 10);
        EXPECT_LE(rss, bound) << "peak RSS " << rss << " KiB converting " << copies
                              << " blocks with --buffer-size=" << buffer_bytes << ", " << baseline
                              << " KiB for one block with the default";
    }
}

class HighSurrogateRun : public ConverterMemory, public ::testing::Test {};

// High surrogates in a row are each illegal before the next: a run of them is
// converted as it is read, not held until a unit that ends it comes.
TEST_F(HighSurrogateRun, TakesNoMoreMemoryThanText) {
#ifdef ICV_SANITIZED
    GTEST_SKIP() << "the sanitizer's shadow memory grows with every allocation";
#endif
    const direction_case utf16le{"FromUtf16le", "UTF-16LE", "BIG5+"};
    long text_rss = convert_copies(utf16le, text_block(utf16le), LARGE_INPUT_BYTES);
    std::string highs(LARGE_INPUT_BYTES, '\xD8');
    for (size_t i = 0; i < highs.size(); i += 2) {
        highs[i] = '\0';
    }
    long run_rss =
        convert_copies(utf16le, {highs + "A" + '\0', "A"}, 1, {"--illegal=discard", "-s"});
    EXPECT_LE(run_rss, text_rss + RSS_NOISE_KIB)
        << "peak RSS " << run_rss << " KiB on " << LARGE_INPUT_BYTES
        << " bytes of high surrogates, " << text_rss << " KiB on as much text";
}

// -v counts kinds on the module's fast path and goes a character at a time
// only around the characters it counts (about one in 4 KiB of this text).
class VerboseCost : public ::testing::TestWithParam<direction_case> {
  protected:
    // User and system time of a run on `bytes` of repeated blocks.
    double cpu_seconds(const std::string &input, const std::vector<std::string> &options) {
        std::string times = dir_.file("times");
        child_request request;
        request.argv = {
            TIME_PROGRAM,         "-f", "%U %S",           "-o", times, CONVERTER_PATH, "-f",
            GetParam().from_code, "-t", GetParam().to_code};
        request.argv.insert(request.argv.end(), options.begin(), options.end());
        request.argv.push_back(input);
        request.stdout_path = "/dev/null";
        child_result run = run_child(request);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        double user = 0;
        double system = 0;
        EXPECT_EQ(sscanf(read_file(times).c_str(), "%lf %lf", &user, &system), 2);
        return user + system;
    }

    scratch_dir dir_;
};

TEST_P(VerboseCost, TakesLittleMoreTimeThanAPlainRun) {
#ifdef ICV_SANITIZED
    GTEST_SKIP() << "instrumented code says nothing of the costs of the build users run";
#endif
    // Cost of the process beside the conversion, in seconds.
    constexpr double START_AND_END = 0.05;
    std::string input = dir_.file("input");
    write_repeated(input, text_block(GetParam()).bytes, LARGE_INPUT_BYTES);
    double plain = 1e9;
    double verbose = 1e9;
    for (int round = 0; round < 3; ++round) {
        plain = std::min(plain, cpu_seconds(input, {}));
        verbose = std::min(verbose, cpu_seconds(input, {"-v"}));
    }
    EXPECT_LE(verbose, 2 * plain + START_AND_END)
        << plain << " s of CPU without -v, " << verbose << " s with it";
}

INSTANTIATE_TEST_SUITE_P(EveryPathAndBufferSize, BoundedMemory,
                         ::testing::Combine(::testing::ValuesIn(DIRECTIONS),
                                            ::testing::ValuesIn(BUFFER_SIZES)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_Buffer" +
                                    std::to_string(std::get<1>(info.param) >> 10) + "KiB";
                         });

INSTANTIATE_TEST_SUITE_P(EveryPath, LargeInput, ::testing::ValuesIn(DIRECTIONS),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EveryPath, VerboseCost, ::testing::ValuesIn(DIRECTIONS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter_test
