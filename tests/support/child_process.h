// Runs a program as a user would from a shell: arguments, environment,
// standard input, captured standard output and error, how it ended.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <stddef.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace icv_test {

// A converter that loops on its input must fail the test, not hang it.
constexpr std::chrono::seconds DEFAULT_TIME_LIMIT{60};

struct child_request {
    std::vector<std::string> argv;  // argv[0] is the program's path, unless program is set
    std::string program;            // the file run, when argv[0] is only the name it is shown
    // The whole environment; the test's own when unset.
    std::optional<std::vector<std::string>> environment;
    // NAME=value entries that replace or add to the environment above.
    std::vector<std::string> extra_env;
    std::string stdin_data;   // written to a pipe, unless stdin_path is set
    std::string stdin_path;   // a file opened as standard input
    std::string stdout_path;  // when set, standard output goes there uncaptured
    size_t stdin_piece = 0;   // >0: write stdin in pieces this long, pausing between
    // Killed with SIGKILL past this; zero for no limit.
    std::chrono::milliseconds time_limit = DEFAULT_TIME_LIMIT;
};

struct child_result {
    int exit_code = -1;      // the exit status, or 128 + the signal as a shell reports it
    int signal = 0;          // the signal that ended the child, 0 when it exited
    bool timed_out = false;  // killed for running past the time limit
    std::string out;
    std::string err;
};

// Throws std::system_error when the program cannot be started.
child_result run_child(const child_request &request);

// program, named by its file name as a shell names it, with args, standard
// input from /dev/null, and env as its whole environment.
child_result run_in_environment(const std::string &program, const std::vector<std::string> &args,
                                const std::vector<std::string> &env);

// How the child ended and what it wrote to standard error, for messages.
std::ostream &operator<<(std::ostream &os, const child_result &result);

}  // namespace icv_test

#endif  // TESTS_SUPPORT_CHILD_PROCESS_H
