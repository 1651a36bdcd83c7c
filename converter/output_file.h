// Where converted text goes: standard output, or a file that is replaced
// only when the whole run succeeds.
#ifndef CONVERTER_OUTPUT_FILE_H
#define CONVERTER_OUTPUT_FILE_H

#include <span>
#include <string>

#include "converter/byte_sink.h"

namespace big5pconv {

class output_file final : public byte_sink {
  public:
    // Standard output.
    output_file();
    // A regular file (new or existing) is written through a temporary file
    // beside it; anything else (a device, a FIFO) is written directly.
    // Throws failure.
    explicit output_file(const std::string &path);
    output_file(const output_file &) = delete;
    output_file &operator=(const output_file &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~output_file();

    // Throws failure.
    void write(std::span<const char> bytes) override;
    // Puts the output in place. Throws failure.
    void commit();

  private:
    void discard_temporary();

    std::string shown_name_;
    std::string final_path_;      // empty unless writing through a temporary file
    std::string temporary_path_;  // empty once renamed or removed
    int fd_;
};

}  // namespace big5pconv

#endif  // CONVERTER_OUTPUT_FILE_H
