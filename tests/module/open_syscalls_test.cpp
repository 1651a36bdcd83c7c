// The system calls a descriptor's open and close cost for the
// transliteration library, counted by strace between the probe's markers:
// one when nothing usable is at the path (looking is all it costs), none
// once the library is loaded and stays.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scratch_files.h"

namespace {

constexpr int ROUNDS = 100;

struct syscall_case {
    const char *name;
    const char *module;
    int calls_per_round;
};

void PrintTo(const syscall_case &c, std::ostream *os) {
    *os << c.name;
}

const syscall_case SYSCALL_CASES[] = {
    {"absent", ICV_MODULE_ABSENT_PATH, 1},
    {"directory", ICV_MODULE_DIRECTORY_PATH, 1},
    {"ideoxlat_loaded", ICV_MODULE_IDEOXLAT_PATH, 0},
};

// The lines strace wrote between the two markers; empty when there are not two.
std::vector<std::string> calls_between_markers(const std::string &trace) {
    std::istringstream lines(trace);
    std::vector<std::string> between;
    int markers = 0;
    for (std::string line; std::getline(lines, line) && markers < 2;) {
        if (line.rfind("getppid(", 0) == 0) {
            ++markers;
        } else if (markers == 1) {
            between.push_back(line);
        }
    }
    return markers == 2 ? between : std::vector<std::string>{};
}

class OpenSyscalls : public testing::TestWithParam<syscall_case> {};

TEST_P(OpenSyscalls, AreTheLookForTheLibraryAndNothingElse) {
    const syscall_case &c = GetParam();
    icv_test::scratch_dir dir;
    const std::string trace_path = dir.file("trace");
    icv_test::child_request request;
    request.argv = {STRACE_PROGRAM,      "-o",     trace_path,
                    OPEN_SYSCALLS_PROBE, c.module, std::to_string(ROUNDS)};
    const icv_test::child_result run = icv_test::run_child(request);
    ASSERT_EQ(run.exit_code, 0) << run;

    const std::string trace = icv_test::read_file(trace_path);
    ASSERT_NE(trace.find("getppid("), std::string::npos) << "no markers in the trace";
    const std::vector<std::string> calls = calls_between_markers(trace);
    std::string listing;
    for (size_t i = 0; i < calls.size() && i < 10; ++i) {
        listing += calls[i] + "\n";
    }
    EXPECT_EQ(calls.size(), static_cast<size_t>(ROUNDS * c.calls_per_round)) << listing;
}

INSTANTIATE_TEST_SUITE_P(Variants, OpenSyscalls, testing::ValuesIn(SYSCALL_CASES),
                         [](const testing::TestParamInfo<syscall_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
