/*
 * Starts a program with posix_spawn, feeds its standard input, collects what it writes and turns
 * its wait status into a result. redirect makes the pipes and records how the child takes them
 * over, and spawn starts it. exchange then moves the data in one poll loop, so that neither side
 * is stuck on a full pipe, and wait_until reaps the child. One deadline covers both steps; past it
 * the child is killed and reaped. A descriptor of -1 marks a stream that is closed or was not
 * piped.
 */
#include "tests/support/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace icv_test {

namespace {

using clock = std::chrono::steady_clock;

constexpr auto WAIT_INTERVAL = std::chrono::milliseconds(5);
constexpr auto PIECE_PAUSE = std::chrono::microseconds(200);

[[noreturn]] void throw_errno(int error, const char *what) {
    throw std::system_error(error, std::generic_category(), what);
}

struct pipe_ends {
    int read = -1;
    int write = -1;
};

pipe_ends make_pipe() {
    int fds[2];
    // Close-on-exec drops the original descriptors in the child, leaving the dup2 copies on 0 to
    // 2. Otherwise the child would hold a write end of its own standard input and wait there for
    // an end of file that cannot come.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw_errno(errno, "pipe2");
    }
    return {fds[0], fds[1]};
}

void close_fd(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

class spawn_actions {
  public:
    spawn_actions() { posix_spawn_file_actions_init(&actions_); }
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions_); }
    spawn_actions(const spawn_actions &) = delete;
    spawn_actions &operator=(const spawn_actions &) = delete;

    void dup_to(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
    void open_as(int target, const std::string &path, int flags) {
        posix_spawn_file_actions_addopen(&actions_, target, path.c_str(), flags, 0644);
    }
    const posix_spawn_file_actions_t *get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

// The parent's ends of the child's standard streams; -1 where there is none.
struct child_streams {
    pipe_ends in;
    pipe_ends out;
    pipe_ends err;

    // Needed once the child is started: while the parent holds a write end, reading the other end
    // reports no end of file, and exchange would run to its deadline.
    void close_child_ends() {
        close_fd(in.read);
        close_fd(out.write);
        close_fd(err.write);
    }
    void close_all() {
        close_child_ends();
        close_fd(in.write);
        close_fd(out.read);
        close_fd(err.read);
    }
};

child_streams redirect(const child_request &request, spawn_actions &actions) {
    child_streams streams;
    if (request.stdin_path.empty()) {
        streams.in = make_pipe();
        // poll reports room for some bytes, not for the whole piece. A blocking write could then
        // wait on a child that itself waits for its full output pipe to be drained.
        fcntl(streams.in.write, F_SETFL, O_NONBLOCK);
        actions.dup_to(streams.in.read, STDIN_FILENO);
    } else {
        actions.open_as(STDIN_FILENO, request.stdin_path, O_RDONLY);
    }
    if (request.stdout_path.empty()) {
        streams.out = make_pipe();
        actions.dup_to(streams.out.write, STDOUT_FILENO);
    } else {
        actions.open_as(STDOUT_FILENO, request.stdout_path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    streams.err = make_pipe();
    actions.dup_to(streams.err.write, STDERR_FILENO);
    return streams;
}

// Compares up to and including the '=', so B=3 matches B=2 but not BC=2. An entry without '='
// matches nothing.
bool same_name(const std::string &entry, const std::string &other) {
    size_t end = entry.find('=');
    return end != std::string::npos && other.compare(0, end + 1, entry, 0, end + 1) == 0;
}

std::vector<std::string> environment_of(const child_request &request) {
    std::vector<std::string> env;
    if (request.environment) {
        env = *request.environment;
    } else {
        for (char **e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
    }
    for (const std::string &extra : request.extra_env) {
        // Erasing first leaves a single entry for the name: A=1, B=2 with the extra B=3 becomes
        // A=1, B=3. Of two extras with one name the later wins.
        std::erase_if(env, [&](const std::string &entry) { return same_name(extra, entry); });
        env.push_back(extra);
    }
    return env;
}

// The pointers lead into the strings, which must outlive them unchanged. posix_spawn finds the end
// of the list by the closing null.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
    std::vector<char *> pointers;
    for (std::string &s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

pid_t spawn(const child_request &request, const spawn_actions &actions) {
    std::vector<std::string> args = request.argv;
    std::vector<std::string> env = environment_of(request);
    std::vector<char *> argv = c_strings(args);
    std::vector<char *> envp = c_strings(env);
    // With neither program nor argv set, at(0) throws std::out_of_range. posix_spawn does not
    // search PATH, so a bare name is taken relative to the working directory.
    const std::string &program = request.program.empty() ? request.argv.at(0) : request.program;
    pid_t pid;
    int error =
        posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start " + program);
    }
    return pid;
}

// When the child must be gone, if ever.
class deadline {
  public:
    explicit deadline(std::chrono::milliseconds limit)
        : limited_(limit.count() > 0), at_(clock::now() + limit) {}

    bool passed() const { return limited_ && clock::now() >= at_; }
    // A poll(2) timeout: what is left in milliseconds, or -1 for none.
    int poll_timeout() const {
        if (!limited_) {
            return -1;
        }
        // Rounds up: with 0.4 ms left, rounding down would give 0 and the caller's loop would spin
        // until the deadline. A negative value would make poll wait without end, hence the floor
        // of 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    }

  private:
    bool limited_;
    clock::time_point at_;
};

// Reads whatever is ready; closes the descriptor at its end.
void drain(int &fd, std::string &into) {
    char buffer[65536];
    // One read per poll event, so it does not block; more data brings another event. EINTR leaves
    // the descriptor open for the next round, while other errors count as the end.
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
        close_fd(fd);
    }
}

// Writes the next piece of standard input; closes the pipe when all is written.
void feed(int &fd, const child_request &request, size_t &written) {
    size_t left = request.stdin_data.size() - written;
    size_t piece = request.stdin_piece > 0 ? std::min(left, request.stdin_piece) : left;
    ssize_t put = write(fd, request.stdin_data.data() + written, piece);
    if (put > 0) {
        written += static_cast<size_t>(put);
        if (request.stdin_piece > 0) {
            std::this_thread::sleep_for(PIECE_PAUSE);
        }
    } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
        close_fd(fd);  // the child stopped reading
    }
    // Without this close a child that reads to the end of its input would wait for more.
    if (written == request.stdin_data.size()) {
        close_fd(fd);
    }
}

// Feeds and drains the pipes until the child closes them; false when the
// deadline passed first.
bool exchange(child_streams &streams, const child_request &request, const deadline &limit,
              child_result &result) {
    size_t written = 0;
    if (streams.in.write >= 0 && request.stdin_data.empty()) {
        close_fd(streams.in.write);
    }
    // Ends when the three descriptors are closed. A process the child left behind can hold a write
    // end open and keep this going up to the deadline.
    while (streams.in.write >= 0 || streams.out.read >= 0 || streams.err.read >= 0) {
        if (limit.passed()) {
            return false;
        }
        // poll skips entries with a negative descriptor and sets their revents to 0, so closed
        // streams need no case of their own.
        pollfd fds[3] = {{streams.in.write, POLLOUT, 0},
                         {streams.out.read, POLLIN, 0},
                         {streams.err.read, POLLIN, 0}};
        if (poll(fds, 3, limit.poll_timeout()) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_errno(errno, "poll");
        }
        // Tests for any event, because POLLHUP and POLLERR arrive unasked. When the child closes
        // its input, feed must run to meet the failed write and close the pipe, or the loop would
        // spin.
        if (fds[0].revents != 0) {
            feed(streams.in.write, request, written);
        }
        if (fds[1].revents != 0) {
            drain(streams.out.read, result.out);
        }
        if (fds[2].revents != 0) {
            drain(streams.err.read, result.err);
        }
    }
    return true;
}

int wait_blocking(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw_errno(errno, "waitpid");
        }
    }
    return status;
}

// The child's wait status, or nothing when the deadline passed first.
std::optional<int> wait_until(pid_t pid, const deadline &limit) {
    int status = 0;
    for (;;) {
        pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            return status;
        }
        if (waited < 0 && errno != EINTR) {
            throw_errno(errno, "waitpid");
        }
        // Checked after waitpid, so a child that has already ended counts as in time even if the
        // deadline has just passed.
        if (limit.passed()) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(WAIT_INTERVAL);
    }
}

// A child ended by SIGKILL (9) gets exit_code 137; one that exits with 137 by itself differs in
// that its signal stays 0.
void record_status(int status, child_result &result) {
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.exit_code = 128 + result.signal;
    }
}

}  // namespace

child_result run_child(const child_request &request) {
    // A child that stops reading must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    spawn_actions actions;
    child_streams streams = redirect(request, actions);
    pid_t pid;
    try {
        pid = spawn(request, actions);
    } catch (...) {
        streams.close_all();
        throw;
    }
    streams.close_child_ends();

    // Shared by both waits: of a 200 ms limit, 150 ms spent in exchange leave 50 ms for
    // wait_until.
    const deadline limit(request.time_limit);
    child_result result;
    bool in_time = exchange(streams, request, limit, result);
    std::optional<int> status;
    if (in_time) {
        status = wait_until(pid, limit);
    }
    // Neither wait has reaped the child here, so pid still belongs to it and kill cannot hit
    // another process. If it had just ended by itself, its own exit status is recorded along with
    // timed_out.
    if (!status) {
        kill(pid, SIGKILL);
        result.timed_out = true;
        status = wait_blocking(pid);
    }
    streams.close_all();
    record_status(*status, result);
    return result;
}

child_result run_in_environment(const std::string &program, const std::vector<std::string> &args,
                                const std::vector<std::string> &env) {
    child_request request;
    request.program = program;
    // Messages then start with the program's name.
    request.argv = {std::filesystem::path(program).filename()};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.environment = env;
    request.stdin_path = "/dev/null";
    return run_child(request);
}

std::ostream &operator<<(std::ostream &os, const child_result &result) {
    // Comes first because a child killed for time normally has signal set to SIGKILL as well.
    if (result.timed_out) {
        os << "killed past its time limit";
    } else if (result.signal != 0) {
        os << "killed by signal " << result.signal << " (" << strsignal(result.signal) << ")";
    } else {
        os << "exit status " << result.exit_code;
    }
    return os << ", standard error: \"" << result.err << "\"";
}

}  // namespace icv_test
