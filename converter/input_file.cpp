/*
 * Reads a named file or standard input through a descriptor, with a small buffer for bytes looked
 * at in advance. peek_start fills that buffer, skip_start drops bytes from its front, and read
 * empties it before it turns to the descriptor again. Peeking has to come before the first read,
 * or the bytes would not be the input's start.
 */
#include "converter/input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

bool names_standard_input(const std::string &name) {
    return name == "-";
}

std::string shown_name(const std::string &name) {
    return names_standard_input(name) ? _("standard input")
                                      : format_message(_("'%s'"), name.c_str());
}

}  // namespace

input_file::input_file(const std::string &name) : name_(name), fd_(STDIN_FILENO) {
    if (names_standard_input(name)) {
        return;
    }
    fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw input_open_failure(format_message(_("cannot open input file %s: %s"),
                                                shown_name(name).c_str(),
                                                describe_errno(errno).c_str()));
    }
}

input_file::~input_file() {
    // Standard input is not this object's to close; a run may name "-" more than once.
    if (fd_ != STDIN_FILENO) {
        ::close(fd_);
    }
}

size_t input_file::read(std::span<char> into) {
    if (start_.empty()) {
        return read_from_file(into);
    }
    // copy takes the smaller of the two sizes, so a read may return fewer bytes than there is room
    // for while more input follows. Only 0 marks the end.
    size_t taken = start_.copy(into.data(), into.size());
    start_.erase(0, taken);
    return taken;
}

std::span<const char> input_file::peek_start(size_t bytes) {
    start_.resize(bytes);
    size_t got = 0;
    // A pipe can deliver a few bytes at a time, so one short read does not mean the input is
    // short.
    while (got < bytes) {
        size_t more = read_from_file({start_.data() + got, bytes - got});
        if (more == 0) {
            break;
        }
        got += more;
    }
    start_.resize(got);
    return {start_.data(), start_.size()};
}

void input_file::skip_start(size_t bytes) {
    start_.erase(0, bytes);
}

size_t input_file::read_from_file(std::span<char> into) {
    for (;;) {
        ssize_t got = ::read(fd_, into.data(), into.size());
        if (got >= 0) {
            return static_cast<size_t>(got);
        }
        // A signal that interrupts the call before any byte arrives is no error; the read is
        // simply repeated.
        if (errno != EINTR) {
            throw failure(format_message(_("error while reading %s: %s"), shown_name(name_).c_str(),
                                         describe_errno(errno).c_str()));
        }
    }
}

std::optional<uint64_t> input_size(const std::string &name) {
    struct stat st;
    int found = names_standard_input(name) ? ::fstat(STDIN_FILENO, &st) : ::stat(name.c_str(), &st);
    if (found != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace big5pconv
