#include "tests/converter/converter_harness.h"

#include <errno.h>

#include <stdexcept>

namespace converter_test {

module_run module_reference(const std::string &module_path, unsigned behaviour,
                            const std::string &units) {
    return icv_test::convert_with_module(module_path, static_cast<int>(behaviour), units,
                                         icv_test::after_stop::no_flush);
}

child_result run_converter(const std::vector<std::string> &args, child_request request) {
    request.argv = {CONVERTER_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_child(request);
}

expected_run expected_from(const module_run &run, const encoded_input &input, bool verbose) {
    switch (run.first_error()) {
        case 0:
            return {0, run.output,
                    verbose ? "big5pconv: " + std::to_string(run.result) +
                                  (run.result == 1 ? " character" : " characters") +
                                  " replaced (not in BIG5+)\n"
                            : ""};
        case EILSEQ:
            return {1, run.output,
                    "big5pconv: illegal input sequence at position " +
                        std::to_string(input.input_offset_of(run.consumed)) + "\n"};
        case EINVAL:
            return {1, run.output,
                    "big5pconv: incomplete character or shift sequence at end of buffer\n"};
        default:
            throw std::logic_error("the module stopped with errno " +
                                   std::to_string(run.first_error()));
    }
}

::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected) {
    std::string difference = icv_test::first_difference(actual, expected);
    if (difference.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << difference << " (actual | expected)";
}

void expect_run(const child_result &actual, const expected_run &expected) {
    EXPECT_EQ(actual.exit_code, expected.exit_code);
    EXPECT_EQ(actual.err, expected.err);
    EXPECT_TRUE(same_bytes(actual.out, expected.out));
}

}  // namespace converter_test
