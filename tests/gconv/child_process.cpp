/*
 * Runs a child with posix_spawn, waits for it under a time limit and then reads back what it
 * wrote. Standard output and error go to two temporary files and not to pipes, so a child that
 * writes a lot cannot block while the parent only waits. Scratch files and folders get their names
 * from the process id and a counter.
 */
#include "tests/gconv/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

namespace gconv_test {

namespace {

struct file_closer {
    void operator()(FILE *f) const { fclose(f); }
};
using unique_file = std::unique_ptr<FILE, file_closer>;

unique_file anonymous_file() {
    unique_file f(tmpfile());
    if (!f) {
        throw std::runtime_error("cannot create a temporary file");
    }
    return f;
}

std::string contents_of(FILE *f) {
    std::string text;
    // The child wrote through a duplicate of this descriptor and so moved the shared offset;
    // without the rewind the read would start after its output.
    rewind(f);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
    }
    return text;
}

// The pointers lead into strings, which must outlive them and stay unchanged. The null at the end
// is how posix_spawn finds the end of argv and envp.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (auto &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

class spawn_actions {
  public:
    spawn_actions() { posix_spawn_file_actions_init(&actions_); }
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
    spawn_actions(const spawn_actions &) = delete;
    spawn_actions &operator=(const spawn_actions &) = delete;

    void redirect(FILE *out, FILE *err) {
        posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions_, fileno(out), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, fileno(err), STDERR_FILENO);
    }
    const posix_spawn_file_actions_t *get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// A converter that loops on its input must fail the test, not hang it.
constexpr auto RUN_LIMIT = std::chrono::seconds(60);
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(5);

// The child's exit status, or -1 when it did not exit normally or had to be
// killed for running past the limit.
int wait_with_limit(pid_t pid) {
    auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    int status = 0;
    // waitpid with WNOHANG gives 0 while the child still runs; the loop then sleeps 5 ms before it
    // looks again.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught, so this wait needs no limit. It reaps the child, which
            // would otherwise stay a zombie.
            waitpid(pid, &status, 0);
            return -1;
        }
        struct timespec pause = {0, std::chrono::nanoseconds(POLL_INTERVAL).count()};
        nanosleep(&pause, nullptr);
    }
    // exit(3) gives 3; death by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string unique_path_in_temp_dir(const char *kind) {
    // One counter serves both kinds: process 4711 gets gconv_test_4711_file_1, then
    // gconv_test_4711_dir_2.
    static int counter = 0;
    return testing::TempDir() + "gconv_test_" + std::to_string(getpid()) + "_" + kind + "_" +
           std::to_string(++counter);
}

}  // namespace

program_run run_program(const std::string &program, const std::vector<std::string> &args,
                        const std::vector<std::string> &env) {
    unique_file out = anonymous_file();
    unique_file err = anonymous_file();
    spawn_actions actions;
    actions.redirect(out.get(), err.get());

    // As a shell names it: messages start with the program's name.
    std::vector<std::string> argv_strings{std::filesystem::path(program).filename()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    // c_strings hands out char pointers, so it needs strings of its own to point into, not the
    // caller's const ones.
    std::vector<std::string> env_strings = env;
    std::vector<char *> argv = c_strings(argv_strings);
    std::vector<char *> envp = c_strings(env_strings);

    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data()) != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    int exit_status = wait_with_limit(pid);
    return program_run{exit_status, contents_of(out.get()), contents_of(err.get())};
}

scratch_file::scratch_file(std::string_view contents) : path_(unique_path_in_temp_dir("file")) {
    std::ofstream(path_, std::ios::binary)
        .write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

scratch_file::~scratch_file() {
    std::filesystem::remove(path_);
}

scratch_dir::scratch_dir() : path_(unique_path_in_temp_dir("dir")) {
    std::filesystem::create_directories(path_);
}

scratch_dir::~scratch_dir() {
    std::filesystem::remove_all(path_);
}

}  // namespace gconv_test
