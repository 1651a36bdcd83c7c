#include "converter/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

// Signals that report a fault of the program itself, which cannot wait.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

constexpr const char HIDDEN_NAME_LETTERS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t HIDDEN_NAME_SUFFIX = 6;
constexpr int HIDDEN_NAME_ATTEMPTS = 100;

// A write past the limit of `ulimit -f` then fails with EFBIG and is
// reported like any other failed write, instead of killing the run.
void report_file_size_limit() {
    signal(SIGXFSZ, SIG_IGN);
}

// Holds off every signal that can wait while the output goes into place,
// so that a hidden name lives only between two calls and a copy into an
// existing file is never cut short; held signals arrive afterwards.
class signals_held {
  public:
    signals_held() {
        sigset_t held;
        sigfillset(&held);
        for (int fault : FAULT_SIGNALS) {
            sigdelset(&held, fault);
        }
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;
    ~signals_held() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

  private:
    sigset_t before_;
};

// The file a rename must replace: the target of a symbolic link rather
// than the link itself.
std::string replaced_path(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// Where a new file at path is made: at the end of the chain of symbolic
// links path starts, which open(2) with O_CREAT would follow. 0 or errno
// (ELOOP for a chain longer than the kernel follows).
int link_destination(const std::string &path, std::string &destination) {
    constexpr int MOST_LINKS_FOLLOWED = 40;
    std::filesystem::path at(path);
    for (int followed = 0; followed <= MOST_LINKS_FOLLOWED; ++followed) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) {
            destination = at.string();
            return 0;
        }
        std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) {
            return error.value();
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return ELOOP;
}

std::string folder_of(const std::string &path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// A file without a name: nothing is left of it when the process ends,
// whatever ends it. -1 with errno set when the folder cannot hold one.
int open_unnamed_in(const std::string &folder, mode_t mode) {
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// The filesystem (or the kernel) has no unnamed files, as opposed to the
// folder refusing one.
bool lacks_unnamed_files(int error) {
    return error == EOPNOTSUPP || error == EISDIR;
}

// Where the output waits when the target's folder cannot hold it: TMPDIR,
// as for mktemp(1), or /tmp. Where that filesystem has no unnamed files, a
// named one loses its name at once.
int open_unnamed_elsewhere() {
    const char *tmpdir = getenv("TMPDIR");
    std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : P_tmpdir;
    int fd = open_unnamed_in(folder, S_IRUSR | S_IWUSR);
    if (fd >= 0 || !lacks_unnamed_files(errno)) {
        return fd;
    }
    std::string name = folder + "/.big5pconv.XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(name.c_str());
    }
    return fd;
}

// Access control lists, capabilities and labels, which a new inode would
// not carry over.
bool has_extended_attributes(const std::string &path) {
    return ::listxattr(path.c_str(), nullptr, 0) > 0;
}

// The target's mode for bytes the input chose: set-user-ID and set-group-ID
// stay only on a file of the user running the conversion, who could set
// them anyway.
mode_t mode_for_converted_bytes(const struct stat &target) {
    mode_t mode = target.st_mode & 07777;
    return geteuid() == target.st_uid ? mode : mode & ~mode_t{S_ISUID | S_ISGID};
}

// 0 or errno; fd is closed either way.
int close_checked(int &fd) {
    int closed = ::close(fd);
    fd = -1;
    return closed == 0 ? 0 : errno;
}

// Names the unnamed file fd at path: /proc names it for anyone, and
// AT_EMPTY_PATH serves without /proc for a run that may use it. 0 or errno.
int link_unnamed(int fd, const std::string &path) {
    std::string by_proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    int error = errno;
    if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
        return error;
    }
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

std::string random_suffix() {
    static std::random_device source;
    std::uniform_int_distribution<size_t> letter(0, sizeof HIDDEN_NAME_LETTERS - 2);
    std::string suffix;
    for (size_t i = 0; i < HIDDEN_NAME_SUFFIX; ++i) {
        suffix += HIDDEN_NAME_LETTERS[letter(source)];
    }
    return suffix;
}

// Names fd beside path as .NAME.XXXXXX, for the rename that follows; empty
// with error set when no name could be made.
std::string link_beside(int fd, const std::string &path, int &error) {
    std::filesystem::path target(path);
    error = EEXIST;
    for (int attempt = 0; attempt < HIDDEN_NAME_ATTEMPTS && error == EEXIST; ++attempt) {
        std::filesystem::path hidden =
            target.parent_path() / ("." + target.filename().string() + "." + random_suffix());
        error = link_unnamed(fd, hidden.string());
        if (error == 0) {
            return hidden.string();
        }
    }
    return "";
}

// Claims the room for size bytes before the first byte is overwritten, so
// that a full disk stops the copy before it starts. Filesystems that cannot
// preallocate find out as the copy goes. 0 or errno.
int reserve(int fd, off_t size) {
    if (size == 0 || ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) {
        return 0;
    }
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

// Copies size bytes from the start of from to the position of to. 0 or errno.
int copy_all(int from, int to, off_t size) {
    off_t offset = 0;
    while (offset < size) {
        ssize_t sent = ::sendfile(to, from, &offset, static_cast<size_t>(size - offset));
        if (sent < 0 && errno != EINTR) {
            return errno;
        }
        if (sent == 0) {
            return EIO;  // the waiting file is shorter than it was
        }
    }
    return 0;
}

// -1 with errno set when fd cannot be asked.
off_t size_of(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

}  // namespace

output_file::output_file() : shown_name_(_("standard output")), fd_(STDOUT_FILENO) {
    report_file_size_limit();
}

output_file::output_file(const std::string &path)
    : shown_name_(format_message(_("'%s'"), path.c_str())), fd_(-1) {
    report_file_size_limit();
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            give_up(N_("cannot open output file %s: %s"), errno);
        }
        std::string destination;
        if (int error = link_destination(path, destination)) {
            give_up(N_("cannot open output file %s: %s"), error);
        }
        prepare_new(destination);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            give_up(N_("cannot open output file %s: %s"), errno);
        }
        return;
    }
    // A file the user may not write is refused, as iconv(1)'s open refuses
    // it, though the folder may let a rename replace it. AT_EACCESS asks for
    // the effective user: root may write any file.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        give_up(N_("cannot open output file %s: %s"), errno);
    }
    final_path_ = replaced_path(path);
    prepare_existing(st);
}

// Waits in the folder when it can hold an unnamed file, under the mode any
// new file gets; elsewhere only where the filesystem has none.
void output_file::prepare_new(const std::string &path) {
    final_path_ = path;
    fd_ = open_unnamed_in(folder_of(path), 0666);
    if (fd_ >= 0) {
        placing_ = placing::link_new;
        return;
    }
    if (!lacks_unnamed_files(errno)) {
        give_up(N_("cannot create output file %s: %s"), errno);
    }
    fd_ = open_unnamed_elsewhere();
    if (fd_ < 0) {
        give_up(N_("cannot create a temporary file for %s: %s"), errno);
    }
    placing_ = placing::copy_new;
}

// A rename keeps the file whole at every instant, so it is the way
// wherever the new inode can be all the old one was: a single link, no
// extended attributes, the same owner and group. Otherwise the bytes are
// copied into the file itself, which must then be writable.
void output_file::prepare_existing(const struct stat &target) {
    final_mode_ = mode_for_converted_bytes(target);
    fd_ = open_unnamed_in(folder_of(final_path_), S_IRUSR | S_IWUSR);
    if (fd_ >= 0 && target.st_nlink == 1 && !has_extended_attributes(final_path_) &&
        ::fchown(fd_, target.st_uid, target.st_gid) == 0) {
        placing_ = placing::rename_over;
        return;
    }
    if (fd_ < 0) {
        fd_ = open_unnamed_elsewhere();
        if (fd_ < 0) {
            give_up(N_("cannot create a temporary file for %s: %s"), errno);
        }
    }
    placing_ = placing::copy_in_place;
    target_fd_ = ::open(final_path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (target_fd_ < 0) {
        give_up(N_("cannot open output file %s: %s"), errno);
    }
}

output_file::~output_file() {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
        ::close(fd_);
    }
    if (target_fd_ >= 0) {
        ::close(target_fd_);
    }
}

void output_file::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            give_up(N_("cannot write to %s: %s"), errno);
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
}

void output_file::commit() {
    switch (placing_) {
        case placing::direct:
            if (fd_ != STDOUT_FILENO) {
                if (int error = close_checked(fd_)) {
                    give_up(N_("cannot write to %s: %s"), error);
                }
            }
            return;
        case placing::link_new:
            link_as_target();
            return;
        case placing::rename_over:
            rename_over_target();
            return;
        case placing::copy_in_place:
            copy_into_target();
            return;
        case placing::copy_new:
            create_and_copy();
            return;
    }
}

// A file another program made at the path meanwhile is replaced, as one
// that was there from the start would have been were it new.
void output_file::link_as_target() {
    int error = link_unnamed(fd_, final_path_);
    if (error == EEXIST) {
        struct stat st;
        final_mode_ = ::fstat(fd_, &st) == 0 ? st.st_mode & 07777 : 0600;
        rename_over_target();
        return;
    }
    if (error != 0) {
        give_up(N_("cannot create output file %s: %s"), error);
    }
    if (int closed = close_checked(fd_)) {
        ::unlink(final_path_.c_str());
        give_up(N_("cannot write to %s: %s"), closed);
    }
}

void output_file::rename_over_target() {
    if (::fchmod(fd_, final_mode_) != 0) {
        give_up(N_("cannot set the mode of %s: %s"), errno);
    }
    signals_held held;
    int error = 0;
    std::string hidden = link_beside(fd_, final_path_, error);
    if (hidden.empty()) {
        give_up(N_("cannot replace %s: %s"), error);
    }
    error = close_checked(fd_);
    if (error == 0 && ::rename(hidden.c_str(), final_path_.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(hidden.c_str());
        give_up(N_("cannot replace %s: %s"), error);
    }
}

// Bytes the input chose never sit in someone else's set-user-ID file: the
// bits go before the first byte is written. A run that may not change the
// mode does not own the file, and the kernel clears them as it writes.
void output_file::copy_into_target() {
    struct stat target;
    if (::fstat(target_fd_, &target) == 0) {
        mode_t mode = mode_for_converted_bytes(target);
        if (mode != (target.st_mode & 07777)) {
            ::fchmod(target_fd_, mode);
        }
    }
    off_t size = size_of(fd_);
    if (size < 0) {
        give_up(N_("cannot write to %s: %s"), errno);
    }
    signals_held held;
    int error = reserve(target_fd_, size);
    if (error == 0) {
        error = copy_all(fd_, target_fd_, size);
    }
    if (error == 0 && ::ftruncate(target_fd_, size) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = close_checked(target_fd_);
    }
    if (error != 0) {
        give_up(N_("cannot write to %s: %s"), error);
    }
}

void output_file::create_and_copy() {
    off_t size = size_of(fd_);
    if (size < 0) {
        give_up(N_("cannot write to %s: %s"), errno);
    }
    signals_held held;
    target_fd_ = ::open(final_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (target_fd_ < 0) {
        give_up(N_("cannot create output file %s: %s"), errno);
    }
    int error = copy_all(fd_, target_fd_, size);
    if (error == 0) {
        error = close_checked(target_fd_);
    }
    if (error != 0) {
        ::unlink(final_path_.c_str());
        give_up(N_("cannot write to %s: %s"), error);
    }
}

// Closes what is open, so that nothing is put in place after a failure.
void output_file::give_up(const char *format, int error) {
    if (fd_ >= 0 && fd_ != STDOUT_FILENO) {
        ::close(fd_);
        fd_ = -1;
    }
    if (target_fd_ >= 0) {
        ::close(target_fd_);
        target_fd_ = -1;
    }
    throw failure(
        format_message(gettext(format), shown_name_.c_str(), describe_errno(error).c_str()));
}

}  // namespace big5pconv
