// Where --report writes: standard error, or its FILE, which waits like the
// output of -o and is put in place only once the report is whole.
#ifndef CONVERTER_REPORT_DESTINATION_H
#define CONVERTER_REPORT_DESTINATION_H

#include <stdio.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "converter/options.h"
#include "converter/output_file.h"

namespace big5pconv {

class report_destination {
  public:
    // Nowhere without --report. Throws failure when FILE is an input or the
    // output, or cannot be created; nothing is written to it then.
    explicit report_destination(const options &opts);
    report_destination(const report_destination &) = delete;
    report_destination &operator=(const report_destination &) = delete;
    ~report_destination();

    // Null without --report.
    FILE *file() const { return file_; }
    bool is_standard_error() const { return file_ == stderr; }

    // Writes the report's end and puts FILE in place; throws failure when
    // the report could not be written whole, FILE then left as it was.
    void write_and_close(const std::string &text);

  private:
    static ssize_t write_to_file(void *cookie, const char *bytes, size_t size);

    FILE *file_ = nullptr;
    std::unique_ptr<output_file> waiting_;  // FILE's bytes until they are whole
    std::string write_error_;               // the first failure to write them
};

}  // namespace big5pconv

#endif  // CONVERTER_REPORT_DESTINATION_H
