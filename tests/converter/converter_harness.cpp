#include "tests/converter/converter_harness.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace converter_test {

scratch_dir::scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "big5pconv-test.XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_dir::write(const std::string &name, const std::string &bytes) const {
    std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::vector<std::string> scratch_dir::entries() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

run_result run_converter(const std::vector<std::string> &args, run_request request) {
    request.argv = {CONVERTER_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_program(request);
}

expected_run expected_from(const module_run &run, const encoded_input &input, bool verbose) {
    switch (run.error) {
        case 0:
            return {0, run.output,
                    verbose ? "big5pconv: " + std::to_string(run.non_identical) +
                                  (run.non_identical == 1 ? " character" : " characters") +
                                  " replaced (not in BIG5+)\n"
                            : ""};
        case EILSEQ:
            return {1, run.output,
                    "big5pconv: illegal input sequence at position " +
                        std::to_string(input.input_offset_of(run.stopped_at)) + "\n"};
        case EINVAL:
            return {1, run.output,
                    "big5pconv: incomplete character or shift sequence at end of buffer\n"};
        default:
            throw std::logic_error("the module stopped with errno " + std::to_string(run.error));
    }
}

::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    size_t at = static_cast<size_t>(a - actual.begin());
    auto context = [at](const std::string &s) {
        std::string shown;
        char hex[4];
        for (size_t i = at; i < std::min(s.size(), at + 16); ++i) {
            snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(s[i]));
            shown += hex;
        }
        return shown;
    };
    return ::testing::AssertionFailure()
           << "sizes " << actual.size() << " and " << expected.size() << " (expected); first "
           << "difference at byte " << at << ": actual " << context(actual) << "/ expected "
           << context(expected);
}

void expect_run(const run_result &actual, const expected_run &expected) {
    EXPECT_EQ(actual.exit_code, expected.exit_code);
    EXPECT_EQ(actual.err, expected.err);
    EXPECT_TRUE(same_bytes(actual.out, expected.out));
}

}  // namespace converter_test
