// The child-process runner the converter, gconv and ideoxlat tests use:
// what it feeds, what it captures, and how it reports the child's end.
#include "tests/support/child_process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>

#include "tests/support/scratch_files.h"

namespace icv_test {
namespace {

// More than a pipe holds, so that feeding and draining must interleave.
std::string long_text() {
    // Numbered lines make each stretch of the text different, so lost, repeated or swapped data
    // shows in a comparison.
    std::string text;
    for (int i = 0; text.size() < 1'000'000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    return text;
}

child_request shell(const std::string &script) {
    child_request request;
    request.argv = {"/bin/sh", "-c", script};
    return request;
}

TEST(ChildProcess, FeedsStandardInputAndCapturesStandardOutput) {
    child_request cat;
    cat.argv = {"/bin/cat"};
    cat.stdin_data = long_text();
    child_result run = run_child(cat);
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.out, cat.stdin_data);
    EXPECT_EQ(run.err, "");
}

TEST(ChildProcess, FeedsStandardInputInPieces) {
    child_request cat;
    cat.argv = {"/bin/cat"};
    // 5000 bytes in pieces of 7 make 714 whole pieces and a last one of 2, so the short end is
    // covered too.
    cat.stdin_data = long_text().substr(0, 5000);
    cat.stdin_piece = 7;
    child_result run = run_child(cat);
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.out, cat.stdin_data);
}

TEST(ChildProcess, ReadsStandardInputFromAFileAndWritesStandardOutputToOne) {
    scratch_dir dir;
    child_request cat;
    cat.argv = {"/bin/cat"};
    cat.stdin_path = dir.write("in", "from a file\n");
    cat.stdout_path = dir.file("out");
    child_result run = run_child(cat);
    EXPECT_EQ(run.exit_code, 0) << run;
    // No pipe is made for standard output when stdout_path is set, so nothing is captured.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(cat.stdout_path), "from a file\n");
}

TEST(ChildProcess, CapturesStandardErrorAndTheExitStatus) {
    child_result run = run_child(shell("echo out; echo err >&2; exit 3"));
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
}

TEST(ChildProcess, ReportsTheSignalThatEndedTheChildAsAShellDoes) {
    // $$ is the shell's own process id, so the shell itself dies by the signal rather than
    // exiting. SIGTERM is 15, which gives 143.
    child_result run = run_child(shell("kill -TERM $$"));
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(run.exit_code, 128 + SIGTERM);
    EXPECT_FALSE(run.timed_out);
}

TEST(ChildProcess, KillsAChildRunningPastItsTimeLimit) {
    // exec puts sleep in the shell's place, so SIGKILL reaches sleep itself and no second process
    // is left holding the pipes.
    child_request hung = shell("exec sleep 30");
    hung.time_limit = std::chrono::milliseconds(200);
    auto start = std::chrono::steady_clock::now();
    child_result run = run_child(hung);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.signal, SIGKILL);
    // Far above the 200 ms limit to allow for a slow machine, yet below the 30 s of sleep, so
    // passing shows that the kill ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(ChildProcess, KillsAChildThatClosedItsOutputButRunsOn) {
    // With both outputs closed and no input to feed, exchange finishes in time; the limit must
    // then be noticed by wait_until.
    child_request hung = shell("exec sleep 30 >&- 2>&-");
    hung.time_limit = std::chrono::milliseconds(200);
    child_result run = run_child(hung);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.signal, SIGKILL);
}

TEST(ChildProcess, ExtraEnvironmentReplacesWhatTheWholeOneSets) {
    child_request env;
    env.argv = {"/usr/bin/env"};
    env.environment = {{"A=1", "B=2"}};
    // B=2 is erased and B=3 appended before C=4, and env prints in that order, so the exact text
    // can be compared.
    env.extra_env = {"B=3", "C=4"};
    child_result run = run_child(env);
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.out, "A=1\nB=3\nC=4\n");
}

TEST(ChildProcess, WithoutAWholeEnvironmentTheChildHasTheTestsOwn) {
    // Set in this process before the child starts, since environment_of copies environ at each
    // run.
    ASSERT_EQ(setenv("ICV_TEST_INHERITED", "yes", 1), 0);
    child_result run = run_child(shell("echo \"$ICV_TEST_INHERITED\""));
    EXPECT_EQ(run.out, "yes\n");
}

TEST(ChildProcess, ShowsTheProgramUnderTheNameInArgv0) {
    child_result run = run_in_environment("/bin/sh", {"-c", "echo \"$0\"; cat"}, {});
    EXPECT_EQ(run.exit_code, 0) << run;
    // Standard input is /dev/null: cat ends at once.
    EXPECT_EQ(run.out, "sh\n");
}

TEST(ChildProcess, ThrowsWhenTheProgramCannotStart) {
    child_request missing;
    missing.argv = {"/nonexistent/program"};
    EXPECT_THROW(run_child(missing), std::system_error);
}

}  // namespace
}  // namespace icv_test
