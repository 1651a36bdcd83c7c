/*
 * Starts a child with posix_spawn, feeds it from a temporary file and collects its output through
 * a pipe. With the whole input on disk before the child starts, the parent only has to read, so
 * the two cannot block each other as they could with a pipe each way. A failure to prepare or
 * spawn throws std::runtime_error, while a child that did start is reported through the result
 * however it ended.
 */
#include "tests/ideoxlat/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char **environ;

namespace ideoxlat_test {

namespace {

// A file that holds the input and is gone once the descriptor closes.
int input_file(const std::string &input) {
    char path[] = "/tmp/ideoxlat_input_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(path);
    // Writing leaves the offset at the end. The child's duplicate shares that offset, so without
    // the seek it would find end of file at once.
    if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        throw std::runtime_error("cannot write the input file");
    }
    return fd;
}

// The pointers lead into the strings, which must outlive them unchanged; posix_spawn finds the end
// of each array by the closing null.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::string read_all(int fd) {
    std::string out;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace

program_result run_program(const std::vector<std::string> &argv,
                           const std::vector<std::string> &extra_env, const std::string &input) {
    std::vector<std::string> args = argv;
    std::vector<std::string> env = extra_env;
    // Inherited entries go after the extra ones, so a lookup that takes the first match, as
    // glibc's getenv does, finds the caller's value.
    for (char **e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    const int in_fd = input_file(input);
    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        close(in_fd);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<char *> arg_pointers = c_strings(args);
    std::vector<char *> env_pointers = c_strings(env);
    pid_t pid;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(),
                                    env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in_fd);
    // While the parent held this write end, read_all would never see end of file.
    close(out_pipe[1]);
    program_result result;
    if (spawned != 0) {
        close(out_pipe[0]);
        throw std::runtime_error("cannot run " + args[0]);
    }
    // Reading comes before waitpid: a child with more output than the pipe holds would block and
    // never exit.
    result.out = read_all(out_pipe[0]);
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace ideoxlat_test
