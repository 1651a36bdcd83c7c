// Where --report writes: standard error, or its FILE, closed at the end.
#ifndef CONVERTER_REPORT_DESTINATION_H
#define CONVERTER_REPORT_DESTINATION_H

#include <stdio.h>

#include <string>

#include "converter/options.h"

namespace big5pconv {

class report_destination {
  public:
    // Nowhere without --report. Throws failure when FILE cannot be created.
    explicit report_destination(const options &opts);
    report_destination(const report_destination &) = delete;
    report_destination &operator=(const report_destination &) = delete;
    ~report_destination();

    // Null without --report.
    FILE *file() const { return file_; }
    bool is_standard_error() const { return file_ == stderr; }

    // Writes the report's end; throws failure when the report could not be
    // written whole.
    void write_and_close(const std::string &text, const std::string &path);

  private:
    FILE *file_ = nullptr;
    bool owned_ = false;
};

}  // namespace big5pconv

#endif  // CONVERTER_REPORT_DESTINATION_H
