// Running big5pconv in tests: a scratch folder, the program's invocation,
// and what its run must look like for a given module run.
#ifndef TESTS_CONVERTER_CONVERTER_HARNESS_H
#define TESTS_CONVERTER_CONVERTER_HARNESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/child_process.h"
#include "tests/converter/module_reference.h"
#include "tests/converter/test_inputs.h"

namespace converter_test {

constexpr const char CONVERTER_PATH[] = BIG5PCONV_PATH;

// A folder of its own for one test, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    ~scratch_dir();

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Writes a file in the folder and returns its path.
    std::string write(const std::string &name, const std::string &bytes) const;
    std::vector<std::string> entries() const;

  private:
    std::string path_;
};

std::string read_file(const std::string &path);

// Runs big5pconv with the arguments; request.argv is filled in.
run_result run_converter(const std::vector<std::string> &args, run_request request = {});

struct expected_run {
    int exit_code;
    std::string out;
    std::string err;
};

// The converter must write what the module wrote, stop where it stopped,
// reporting the position in the input as given, and with -v count what the
// module counted.
expected_run expected_from(const module_run &run, const encoded_input &input, bool verbose);

// Equal bytes, or where the first difference is.
::testing::AssertionResult same_bytes(const std::string &actual, const std::string &expected);

void expect_run(const run_result &actual, const expected_run &expected);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_CONVERTER_HARNESS_H
