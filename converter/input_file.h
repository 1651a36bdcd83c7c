// An input of the converter: a named file or standard input, read in chunks.
#ifndef CONVERTER_INPUT_FILE_H
#define CONVERTER_INPUT_FILE_H

#include <stdint.h>

#include <optional>
#include <span>
#include <string>

namespace big5pconv {

class input_file {
  public:
    // "-" is standard input. Throws input_open_failure.
    explicit input_file(const std::string &name);
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
    ~input_file();

    // Reads at most into.size() bytes; 0 at the end. Throws failure.
    size_t read(std::span<char> into);
    // The input's first bytes, at most `bytes` of them, before any read();
    // read() returns them again unless skip_start() dropped some.
    std::span<const char> peek_start(size_t bytes);
    void skip_start(size_t bytes);

  private:
    size_t read_from_file(std::span<char> into);

    std::string name_;
    int fd_;
    std::string start_;  // peeked bytes read() has not returned yet
};

// The size of the named input when it is a regular file, for progress.
std::optional<uint64_t> input_size(const std::string &name);

}  // namespace big5pconv

#endif  // CONVERTER_INPUT_FILE_H
