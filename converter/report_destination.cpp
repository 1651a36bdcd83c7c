/*
 * Chooses where the problem report goes and gives it a stdio stream: none when no report is asked
 * for, standard error when it has no path, else a stream whose bytes end up in an output_file. A
 * path is first checked against the inputs and the output, before anything is created. Bytes
 * printed to the file's stream pass through write_to_file, which keeps a failure as text.
 * write_and_close must come last: it adds the closing text, throws a kept failure, and otherwise
 * commits the file.
 */
#include "converter/report_destination.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

// The regular file a name (or "-", standard input) stands for; none for
// anything else, which a report cannot replace.
bool regular_file(const std::string &name, int fd_for_dash, struct stat &st) {
    // Asking the descriptor for "-" also catches a file redirected by the shell; stat follows
    // symbolic links, so a link to an input counts as that input.
    int found = name == "-" ? ::fstat(fd_for_dash, &st) : ::stat(name.c_str(), &st);
    return found == 0 && S_ISREG(st.st_mode);
}

bool same_file(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Two names of a file that is not there yet.
bool same_new_file(const std::string &a, const std::string &b) {
    std::error_code error;
    auto resolved = [&error](const std::string &name) {
        // Made absolute first, so that "out.txt" and "./out.txt" compare equal even though neither
        // exists.
        return std::filesystem::weakly_canonical(std::filesystem::absolute(name, error), error)
            .lexically_normal();
    };
    std::filesystem::path first = resolved(a);
    std::filesystem::path second = resolved(b);
    return !error && first == second;
}

// A report put in place over an input or the output would destroy it.
void refuse_input_or_output(const options &opts) {
    struct stat report;
    if (::stat(opts.report_path.c_str(), &report) != 0) {
        if (!opts.output_path.empty() && same_new_file(opts.report_path, opts.output_path)) {
            throw failure(format_message(_("the report '%s' would replace the output"),
                                         opts.report_path.c_str()));
        }
        return;
    }
    // A device such as /dev/null may be both report and output.
    if (!S_ISREG(report.st_mode)) {
        return;
    }
    std::vector<std::string> inputs =
        opts.inputs.empty() ? std::vector<std::string>{"-"} : opts.inputs;
    struct stat other;
    for (const std::string &input : inputs) {
        if (regular_file(input, STDIN_FILENO, other) && same_file(report, other)) {
            std::string shown =
                input == "-" ? _("standard input") : format_message(_("'%s'"), input.c_str());
            throw failure(format_message(_("the report '%s' would replace the input %s"),
                                         opts.report_path.c_str(), shown.c_str()));
        }
    }
    // Without an output path the output is standard output, which may itself be redirected to the
    // report's file.
    std::string output = opts.output_path.empty() ? "-" : opts.output_path;
    if (regular_file(output, STDOUT_FILENO, other) && same_file(report, other)) {
        throw failure(format_message(_("the report '%s' would replace the output"),
                                     opts.report_path.c_str()));
    }
}

[[noreturn]] void refuse_creating(const std::string &path, int error) {
    throw failure(format_message(_("cannot create the report '%s': %s"), path.c_str(),
                                 describe_errno(error).c_str()));
}

}  // namespace

report_destination::report_destination(const options &opts) {
    if (!opts.report) {
        return;
    }
    if (opts.report_path.empty()) {
        file_ = stderr;
        return;
    }
    refuse_input_or_output(opts);
    try {
        waiting_ = std::make_unique<output_file>(opts.report_path);
    } catch (const failure &) {
        refuse_creating(opts.report_path, errno);
    }
    // The stream keeps a pointer to this object, so the object must stay where it is while the
    // stream is open.
    cookie_io_functions_t functions{};
    functions.write = write_to_file;
    file_ = fopencookie(this, "w", functions);
    if (file_ == nullptr) {
        refuse_creating(opts.report_path, errno);
    }
}

report_destination::~report_destination() {
    // Closing may still flush into waiting_, which outlives this body; standard error, having no
    // waiting_, is left open.
    if (waiting_ && file_ != nullptr) {
        fclose(file_);
    }
}

// Stdio must not be left by an exception: the failure waits for
// write_and_close.
ssize_t report_destination::write_to_file(void *cookie, const char *bytes, size_t size) {
    auto *self = static_cast<report_destination *>(cookie);
    // Once a write has failed, later ones fail at once, so the first message is the one kept.
    if (!self->write_error_.empty()) {
        errno = EIO;
        return -1;
    }
    try {
        self->waiting_->write({bytes, size});
    } catch (const failure &stop) {
        self->write_error_ = stop.what();
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

void report_destination::write_and_close(const std::string &text) {
    if (file_ == nullptr) {
        return;
    }
    int error = 0;
    if (fputs(text.c_str(), file_) == EOF || fflush(file_) == EOF) {
        error = errno;
    }
    if (!waiting_) {
        file_ = nullptr;
        if (error != 0) {
            throw failure(format_message(_("cannot write the report to %s: %s"),
                                         _("standard error"), describe_errno(error).c_str()));
        }
        return;
    }
    fclose(file_);
    // Cleared so that the destructor does not close the stream a second time.
    file_ = nullptr;
    if (!write_error_.empty()) {
        throw failure(write_error_);
    }
    waiting_->commit();
}

}  // namespace big5pconv
