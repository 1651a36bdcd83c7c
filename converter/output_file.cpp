#include "converter/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

// The temporary file a signal must not leave behind. Set before the file
// exists and cleared once it is gone, so the handler removes nothing else.
char temporary_to_remove[PATH_MAX];
volatile sig_atomic_t temporary_exists = 0;

constexpr int SIGNALS_THAT_END_A_RUN[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void remove_temporary_and_die(int signal_number) {
    if (temporary_exists) {
        unlink(temporary_to_remove);
    }
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void remove_temporary_on_signals() {
    struct sigaction action = {};
    action.sa_handler = remove_temporary_and_die;
    sigemptyset(&action.sa_mask);
    for (int signal_number : SIGNALS_THAT_END_A_RUN) {
        sigaction(signal_number, &action, nullptr);
    }
}

mode_t mode_for_new_files() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a rename must replace: the target of a symbolic link rather
// than the link itself.
std::string replaced_path(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string temporary_template(const std::string &final_path) {
    std::filesystem::path target(final_path);
    std::filesystem::path directory = target.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    return (directory / ("." + target.filename().string() + ".XXXXXX")).string();
}

}  // namespace

output_file::output_file() : shown_name_(_("standard output")), fd_(STDOUT_FILENO) {}

output_file::output_file(const std::string &path)
    : shown_name_(format_message(_("'%s'"), path.c_str())), fd_(-1) {
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            throw failure(format_message(_("cannot open output file %s: %s"), shown_name_.c_str(),
                                         describe_errno(errno).c_str()));
        }
        return;
    }
    final_path_ = exists ? replaced_path(path) : path;
    std::string name = temporary_template(final_path_);
    if (name.size() >= sizeof temporary_to_remove) {
        throw failure(format_message(_("cannot create output file %s: %s"), shown_name_.c_str(),
                                     describe_errno(ENAMETOOLONG).c_str()));
    }
    name.copy(temporary_to_remove, name.size());
    temporary_to_remove[name.size()] = '\0';
    remove_temporary_on_signals();
    temporary_exists = 1;
    fd_ = mkostemp(temporary_to_remove, O_CLOEXEC);
    if (fd_ < 0) {
        temporary_exists = 0;
        throw failure(format_message(_("cannot create a temporary file beside %s: %s"),
                                     shown_name_.c_str(), describe_errno(errno).c_str()));
    }
    temporary_path_ = temporary_to_remove;
    if (::fchmod(fd_, exists ? (st.st_mode & 07777) : mode_for_new_files()) != 0) {
        int error = errno;
        discard_temporary();
        throw failure(format_message(_("cannot set the mode of %s: %s"), shown_name_.c_str(),
                                     describe_errno(error).c_str()));
    }
}

output_file::~output_file() {
    discard_temporary();
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
        ::close(fd_);
    }
}

void output_file::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw failure(format_message(_("cannot write to %s: %s"), shown_name_.c_str(),
                                         describe_errno(errno).c_str()));
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

void output_file::commit() {
    if (fd_ == STDOUT_FILENO) {
        return;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        throw failure(format_message(_("cannot write to %s: %s"), shown_name_.c_str(),
                                     describe_errno(errno).c_str()));
    }
    if (temporary_path_.empty()) {
        return;
    }
    if (::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
        throw failure(format_message(_("cannot replace %s: %s"), shown_name_.c_str(),
                                     describe_errno(errno).c_str()));
    }
    temporary_exists = 0;
    temporary_path_.clear();
}

void output_file::discard_temporary() {
    if (temporary_path_.empty()) {
        return;
    }
    ::unlink(temporary_path_.c_str());
    temporary_exists = 0;
    temporary_path_.clear();
}

}  // namespace big5pconv
