// Running big5pconv in tests: a scratch folder, the program's invocation,
// and what its run must look like for a given module run.
#ifndef TESTS_CONVERTER_CONVERTER_HARNESS_H
#define TESTS_CONVERTER_CONVERTER_HARNESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_inputs.h"
#include "tests/support/catalog_text.h"
#include "tests/support/child_process.h"
#include "tests/support/module_reference.h"
#include "tests/support/scratch_files.h"

namespace converter_test {

constexpr const char CONVERTER_PATH[] = BIG5PCONV_PATH;

using icv_test::child_request;
using icv_test::child_result;
using icv_test::module_run;
using icv_test::read_file;
using icv_test::run_child;
using icv_test::scratch_dir;
using icv_test::utf8_to_ucs2be;

// The module big5pconv converts input in this encoding (UCS-2BE or UTF-8)
// to BIG5+ with: the build tree's (loading the tree's ideoxlat.so.1), or one
// loading the transliteration fixture.
const char *module_for(const std::string &from_code, bool with_fixture = false);

// The module's run on its input, as big5pconv must match it: a stop ends
// the run without a flush.
module_run module_reference(const std::string &module_path, unsigned behaviour,
                            const std::string &input);

// A request whose environment is PATH and the locale variables given,
// nothing of the test's own.
child_request in_environment(const std::vector<std::string> &locale_variables);

// Runs big5pconv with the arguments; request.argv is filled in.
child_result run_converter(const std::vector<std::string> &args, child_request request = {});

struct expected_run {
    int exit_code;
    std::string out;
    std::string err;
    // -v: err is the summary's first line, the count of non-identical
    // characters; a line for each kind follows, those of non-identical
    // characters adding up to that count.
    bool err_is_summary = false;
};

// The converter must write what the module wrote, stop where it stopped,
// reporting the position in the input, and with -v count what the module
// counted, split by kind.
expected_run expected_from(const module_run &run, bool verbose,
                           const std::string &target = "BIG5+");

// The line a run without -s, -v or --report ends with when it replaced,
// dropped or wrote as F9FE `lost` characters; empty for none.
std::string loss_warning(uint64_t lost);
// Whether text is such a line, for any count.
bool is_loss_warning(const std::string &text);

// Equal bytes, or where the first difference is.
::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected);

void expect_run(const child_result &actual, const expected_run &expected);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_CONVERTER_HARNESS_H
