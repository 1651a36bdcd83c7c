#include "tests/converter/converter_harness.h"

#include <errno.h>

#include <stdexcept>

namespace converter_test {

const char *module_for(const std::string &from_code, bool with_fixture) {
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

child_result run_converter(const std::vector<std::string> &args, child_request request) {
    request.argv = {CONVERTER_PATH};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_child(request);
}

expected_run expected_from(const module_run &run, bool verbose, const std::string &target) {
    switch (run.first_error()) {
        case 0:
            return {0, run.output,
                    verbose ? "big5pconv: " + std::to_string(run.result) +
                                  (run.result == 1 ? " character" : " characters") +
                                  " replaced (not in " + target + ")\n"
                            : ""};
        case EILSEQ:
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
