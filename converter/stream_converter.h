// Drives one module descriptor over a stream of UCS-2BE units and writes
// what it produces.
#ifndef CONVERTER_STREAM_CONVERTER_H
#define CONVERTER_STREAM_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <vector>

#include "converter/output_file.h"
#include "converter/units.h"
#include "loader/icv_loader.h"

namespace big5pconv {

class stream_converter {
  public:
    // max_input_bytes: the most bytes one convert() call is given. The output
    // buffer is sized for its worst case, so the module never runs out of
    // room and every call's non-identical count is known.
    stream_converter(icv::descriptor &cd, output_file &out, size_t max_input_bytes);

    // Converts and writes the input, which is whole units except at the end
    // of a file. Throws failure when the module stops at illegal or cut-off
    // input, after writing everything converted before it.
    void convert(std::span<const char> input, const input_positions &where);
    // Writes what the module holds back at the end of a file and resets it.
    void finish_file();

    // Characters BIG5+ lacks, whatever was written for them.
    uint64_t non_identical() const { return non_identical_; }

  private:
    void write_output(const char *end);

    icv::descriptor &cd_;
    output_file &out_;
    std::vector<char> output_;
    uint64_t non_identical_ = 0;
};

}  // namespace big5pconv

#endif  // CONVERTER_STREAM_CONVERTER_H
