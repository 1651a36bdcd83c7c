// Runs a program on an input file and captures its standard output.
#ifndef TESTS_IDEOXLAT_PROGRAM_RUN_H
#define TESTS_IDEOXLAT_PROGRAM_RUN_H

#include <string>
#include <vector>

namespace ideoxlat_test {

struct program_result {
    int exit_code = -1;  // -1 when it did not exit normally
    std::string out;
};

// argv[0] is the program's path; extra_env is added to the test's own
// environment; input becomes the program's standard input.
program_result run_program(const std::vector<std::string> &argv,
                           const std::vector<std::string> &extra_env, const std::string &input);

}  // namespace ideoxlat_test

#endif  // TESTS_IDEOXLAT_PROGRAM_RUN_H
