/*
 * Picks the stream in the constructor and lets go of it in write_and_close(); owned_ marks a file
 * opened here, which must be closed exactly once, while standard error is left open.
 */
#include "converter/report_destination.h"

#include <errno.h>

#include "converter/failure.h"

namespace big5pconv {

report_destination::report_destination(const options &opts) {
    if (!opts.report) {
        return;
    }
    if (opts.report_path.empty()) {
        file_ = stderr;
        return;
    }
    file_ = fopen(opts.report_path.c_str(), "w");
    if (file_ == nullptr) {
        throw failure("cannot open the report '" + opts.report_path +
                      "': " + describe_errno(errno));
    }
    owned_ = true;
}

report_destination::~report_destination() {
    if (owned_) {
        fclose(file_);
    }
}

void report_destination::write_and_close(const std::string &text, const std::string &path) {
    if (file_ == nullptr) {
        return;
    }
    bool written = fputs(text.c_str(), file_) != EOF && fflush(file_) != EOF;
    if (owned_) {
        // fclose() comes first in the condition so that the file is closed even after a failed
        // write, and its own failure still counts.
        written = fclose(file_) == 0 && written;
        owned_ = false;
    }
    file_ = nullptr;
    if (!written) {
        throw failure("cannot write the report '" + (path.empty() ? "-" : path) +
                      "': " + describe_errno(errno));
    }
}

}  // namespace big5pconv
