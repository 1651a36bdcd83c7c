/*
 * Runs one program to its end and gives back its output, its error output and its exit code.
 * run_program ties pipes or files to the child's standard streams, starts it, then feeds input and
 * drains both outputs in a single poll loop, so that neither process waits forever on a full pipe.
 * The child is waited for once the parent's pipe ends are closed. Failure to create a pipe, start
 * the child, poll or wait throws std::system_error.
 */
#include "tests/converter/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char **environ;

namespace converter_test {

namespace {

// -1 marks an end that is closed or was never opened; poll ignores negative descriptors, so such
// an end needs no special case.
struct pipe_ends {
    int read = -1;
    int write = -1;
};

pipe_ends make_pipe() {
    int fds[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
    // input open and never see its end; the dup2 copies do not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    return {fds[0], fds[1]};
}

void close_fd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

void check(int spawn_error, const char *what) {
    if (spawn_error != 0) {
        throw std::system_error(spawn_error, std::generic_category(), what);
    }
}

// Reads whatever is ready; closes the descriptor at its end.
void drain(int &fd, std::string &into) {
    char buffer[65536];
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        close_fd(fd);
    }
}

// Writes the next piece of standard input; closes the pipe when all is written.
void feed(int &fd, const run_request &request, size_t &written) {
    size_t left = request.stdin_data.size() - written;
    // With 8 bytes left and a piece of 3, successive calls send at most 3, 3 and 2 bytes; 0 means
    // no limit.
    size_t piece = request.stdin_piece > 0 ? std::min(left, request.stdin_piece) : left;
    ssize_t put = write(fd, request.stdin_data.data() + written, piece);
    if (put > 0) {
        written += static_cast<size_t>(put);
        if (request.stdin_piece > 0) {
            usleep(200);
        }
    } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
        close_fd(fd);  // the child stopped reading
    }
    if (written == request.stdin_data.size()) {
        close_fd(fd);
    }
}

}  // namespace

run_result run_program(const run_request &request) {
    // A child that stops reading must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);

    pipe_ends in;
    if (request.stdin_path.empty()) {
        in = make_pipe();
        // POLLOUT does not promise room for the whole piece; a blocking write could stall here
        // while the child waits for its output to be read.
        fcntl(in.write, F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, request.stdin_path.c_str(),
                                         O_RDONLY, 0);
    }
    pipe_ends out;
    if (request.stdout_path.empty()) {
        out = make_pipe();
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, request.stdout_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pipe_ends err = make_pipe();
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    std::vector<char *> argv;
    for (const std::string &arg : request.argv) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies must go before the loop, because a pipe reports its end only when no
    // writer is left.
    close_fd(in.read);
    close_fd(out.write);
    close_fd(err.write);
    check(spawned, "posix_spawn");

    run_result result;
    size_t written = 0;
    if (in.write >= 0 && request.stdin_data.empty()) {
        close_fd(in.write);
    }
    while (in.write >= 0 || out.read >= 0 || err.read >= 0) {
        pollfd fds[3] = {{in.write, POLLOUT, 0}, {out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        // Any event counts, since a hangup may arrive as POLLHUP or POLLERR without the requested
        // bit; the read or write then finds out what happened.
        if (fds[0].revents != 0) {
            feed(in.write, request, written);
        }
        if (fds[1].revents != 0) {
            drain(out.read, result.out);
        }
        if (fds[2].revents != 0) {
            drain(err.read, result.err);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "waitpid");
        }
    }
    // A child killed by a signal gives 128 plus its number, as shells do: signal 9 becomes 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace converter_test
