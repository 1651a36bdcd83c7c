/*
 * Times CPython's codecs in a child process. A text is saved to a temporary file, the script gets
 * two codec names and that path, and the seconds and byte count it prints come back through a pipe
 * to be parsed. Saved files are reused until the program ends, and failures along the way are
 * thrown as std::runtime_error.
 */
#include "bench/python_peer.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace bench {
namespace {

const char PYTHON[] = "/usr/bin/python3";

std::string codec_name(const std::string &encoding) {
    if (encoding == UCS2BE) {
        // The names that state a byte order make Python write no byte order mark, which would
        // otherwise add to the output size.
        return "utf-16-be";
    }
    if (encoding == UTF8) {
        return "utf-8";
    }
    if (encoding == UTF16LE) {
        return "utf-16-le";
    }
    if (encoding == UTF16BE) {
        return "utf-16-be";
    }
    if (encoding == BIG5) {
        return "big5";
    }
    throw std::runtime_error("CPython: no codec for " + encoding);
}

// Each text written once, removed when the program ends.
class text_files {
  public:
    ~text_files() {
        for (const auto &[text, path] : paths_) {
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
        }
    }

    // Files are keyed by the address of the text, not its contents, so a text must stay in place
    // and unchanged between calls.
    const std::string &path_of(const input_text &text) {
        auto found = paths_.find(&text);
        if (found != paths_.end()) {
            return found->second;
        }
        std::string path =
            (std::filesystem::temp_directory_path() /
             ("bulk_bench." + std::to_string(getpid()) + "." + std::to_string(paths_.size())))
                .string();
        std::ofstream out(path, std::ios::binary);
        out.write(text.bytes.data(), static_cast<std::streamsize>(text.bytes.size()));
        if (!out) {
            throw std::runtime_error("CPython: cannot write " + path);
        }
        return paths_.emplace(&text, std::move(path)).first->second;
    }

  private:
    std::map<const input_text *, std::string> paths_;
};

text_files files;

// Arguments go through no shell: the names and paths are the program's own.
std::string run_script(const std::string &from, const std::string &to, const std::string &path) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        throw std::runtime_error("CPython: no pipe");
    }
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("CPython: cannot fork");
    }
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        // The copy on standard output is enough; both original ends are closed before the script
        // starts.
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execl(PYTHON, PYTHON, BENCH_PYTHON_CODEC_SCRIPT, from.c_str(), to.c_str(), path.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit skips the destructors of static objects, so the
        // child does not delete the parent's text files.
        _exit(127);
    }
    // While the parent held this end open, the read loop would never see end of file.
    close(pipe_ends[1]);
    std::string output;
    char buf[256];
    ssize_t n;
    // The pipe is drained before waitpid, so a child with much to print cannot block on a full
    // pipe.
    while ((n = read(pipe_ends[0], buf, sizeof(buf))) > 0) {
        output.append(buf, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("CPython: " + std::string(BENCH_PYTHON_CODEC_SCRIPT) + " failed");
    }
    return output;
}

}  // namespace

bool python_peer_available() {
    return access(PYTHON, X_OK) == 0 && access(BENCH_PYTHON_CODEC_SCRIPT, R_OK) == 0;
}

codec_timing python_codec_run(const input_text &text, const std::string &to_encoding) {
    const std::string output =
        run_script(codec_name(text.encoding), codec_name(to_encoding), files.path_of(text));
    codec_timing timing{};
    if (sscanf(output.c_str(), "%lf %zu", &timing.seconds, &timing.out_bytes) != 2) {
        throw std::runtime_error("CPython: unexpected output '" + output + "'");
    }
    return timing;
}

}  // namespace bench
