// Runs a program as a user would from a shell: arguments, standard input,
// captured standard output and error, exit status.
#ifndef TESTS_CONVERTER_CHILD_PROCESS_H
#define TESTS_CONVERTER_CHILD_PROCESS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace converter_test {

struct run_request {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string stdin_data;         // written to a pipe, unless stdin_path is set
    std::string stdin_path;         // a file opened as standard input
    std::string stdout_path;        // when set, standard output goes there uncaptured
    size_t stdin_piece = 0;         // >0: write stdin in pieces this long, pausing between
};

struct run_result {
    int exit_code = -1;  // 128 + signal when killed
    std::string out;
    std::string err;
};

run_result run_program(const run_request &request);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_CHILD_PROCESS_H
