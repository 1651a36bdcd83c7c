/*
 * Runs big5pconv as a child process and judges its exit code, output and messages against what a
 * conversion module does with the same input. A test picks a module by source encoding, takes a
 * reference run from it, turns that run into an expectation, starts the converter and hands both
 * results to the comparison. The comparison reports through gtest, and reads the per-kind counts
 * out of the message text when the expectation is a verbose summary. Loading the code also strips
 * the locale variables from the test process itself, during static initialisation.
 */
#include "tests/converter/converter_harness.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace converter_test {

namespace {

// The runs the tests compare to English messages and UTF-8 input see no
// locale, whatever locale the tests run under; a test wanting one sets it.
bool drop_locale_variables() {
    // The names are copied before anything is removed: unsetenv rearranges the array that environ
    // walks, and the views point into its entries.
    std::vector<std::string> names;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        std::string_view name = variable.substr(0, variable.find('='));
        if (name.starts_with("LC_") || name == "LANG" || name == "LANGUAGE") {
            names.emplace_back(name);
        }
    }
    for (const std::string &name : names) {
        unsetenv(name.c_str());
    }
    return true;
}

// The initialiser is here for its side effect, so the variables are gone before code that runs
// later in the tests can look at them.
const bool locale_variables_dropped = drop_locale_variables();

}  // namespace

const char *module_for(const std::string &from_code, bool with_fixture) {
    // Only these two exact spellings are known; an alias such as "UTF8" ends in the exception.
    if (from_code == "UTF-8") {
        return with_fixture ? ICV_MODULE_TRANSLIT_UTF8_BIG5P_PATH : ICV_MODULE_UTF8_BIG5P_PATH;
    }
    if (from_code == "UCS-2BE") {
        return with_fixture ? ICV_MODULE_TRANSLIT_PATH : ICV_MODULE_PATH;
    }
    throw std::logic_error("no module reads " + from_code);
}

module_run module_reference(const std::string &module_path, unsigned behaviour,
                            const std::string &input) {
    return icv_test::convert_with_module(module_path, static_cast<int>(behaviour), input,
                                         icv_test::after_stop::no_flush);
}

child_request in_environment(const std::vector<std::string> &locale_variables) {
    child_request request;
    request.environment = {"PATH=/usr/bin:/bin"};
    request.environment->insert(request.environment->end(), locale_variables.begin(),
                                locale_variables.end());
    return request;
}

child_result run_converter(const std::vector<std::string> &args, child_request request) {
    // Replaces an argv the caller may have set; the request's other fields, such as its
    // environment or stdin data, are kept.
    request.argv = {CONVERTER_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_child(request);
}

expected_run expected_from(const module_run &run, bool verbose, const std::string &target) {
    switch (run.first_error()) {
        case 0:
            // Without verbose the expected message is empty even when run.result is not zero, so a
            // caller expecting the loss line must add it.
            return {0, run.output,
                    verbose ? "big5pconv: " + std::to_string(run.result) +
                                  (run.result == 1 ? " character" : " characters") + " not in " +
                                  target + "\n"
                            : "",
                    verbose};
        case EILSEQ:
            // The count of bytes consumed doubles as the zero-based position of the first byte not
            // converted.
            return {1, run.output,
                    "big5pconv: illegal input sequence at position " +
                        std::to_string(run.consumed) + "\n"};
        case EINVAL:
            return {1, run.output,
                    "big5pconv: incomplete character or shift sequence at end of buffer\n"};
        default:
            throw std::logic_error("the module stopped with errno " +
                                   std::to_string(run.first_error()));
    }
}

std::string loss_warning(uint64_t lost) {
    if (lost == 0) {
        return "";
    }
    return "big5pconv: " + std::to_string(lost) + (lost == 1 ? " character" : " characters") +
           " replaced, dropped or written as the placeholder F9FE; --report lists " +
           (lost == 1 ? "it" : "them") + "\n";
}

bool is_loss_warning(const std::string &text) {
    // 11 is the length of "big5pconv: ". A shorter text gives npos here rather than an exception.
    size_t digits = text.find_first_not_of("0123456789", 11);
    // At least one digit must follow the prefix. Rebuilding the whole line from the count then
    // rejects a zero, leading zeros and a plural that does not fit the number.
    return text.starts_with("big5pconv: ") && digits > 11 && digits != std::string::npos &&
           text == loss_warning(std::stoull(text.substr(11, digits - 11)));
}

::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected) {
    std::string difference = icv_test::first_difference(actual, expected);
    if (difference.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << difference << " (actual | expected)";
}

namespace {

// The kinds of -v's summary that are non-identical characters.
constexpr const char *NON_IDENTICAL_KINDS[] = {" replaced by \"?\"", " dropped",
                                               " escaped as NI--XX", " transliterated"};

// The summary's lines by kind, checked for form; returns what the kinds of
// non-identical characters add up to.
uint64_t non_identical_by_kind(const std::string &lines) {
    uint64_t sum = 0;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        std::string line = lines.substr(start, end - start);
        // A last line without a newline ends the loop, as start moves to the end of the text.
        start = end == std::string::npos ? lines.size() : end + 1;
        const std::string indent = "big5pconv:   ";
        EXPECT_TRUE(line.starts_with(indent)) << line;
        // In `big5pconv:   3 dropped` the indent takes 13 characters, the space is found at 14,
        // the kind is " dropped" and 3 is added. A kind not in the list adds nothing.
        size_t digits = line.find(' ', indent.size());
        std::string kind = line.substr(digits);
        for (const char *counted : NON_IDENTICAL_KINDS) {
            if (kind == counted) {
                sum += std::stoull(line.substr(indent.size(), digits - indent.size()));
            }
        }
    }
    return sum;
}

}  // namespace

void expect_run(const child_result &actual, const expected_run &expected) {
    EXPECT_EQ(actual.exit_code, expected.exit_code);
    if (expected.err_is_summary) {
        // Must be an ASSERT: it leaves the function when the prefix is absent, and the substr
        // below relies on err being at least that long.
        ASSERT_TRUE(actual.err.starts_with(expected.err)) << actual.err;
        // The total is read back from the expected text: after the first space comes "3 characters
        // not in ...", and stoull stops behind the 3.
        uint64_t total = std::stoull(expected.err.substr(expected.err.find(' ') + 1));
        EXPECT_EQ(non_identical_by_kind(actual.err.substr(expected.err.size())), total)
            << actual.err;
    } else {
        EXPECT_EQ(actual.err, expected.err);
    }
    EXPECT_TRUE(same_bytes(actual.out, expected.out));
}

}  // namespace converter_test
