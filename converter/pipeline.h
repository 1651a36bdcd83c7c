// Reads one input file in fixed-size chunks and hands it to the module,
// directly or through the decoder, carrying characters cut by a chunk's end
// over to the next chunk.
#ifndef CONVERTER_PIPELINE_H
#define CONVERTER_PIPELINE_H

#include <stddef.h>

#include <vector>

#include "converter/input_file.h"
#include "converter/progress_bar.h"
#include "converter/stream_converter.h"
#include "converter/unit_decoder.h"
#include "converter/units.h"

namespace big5pconv {

class pipeline {
  public:
    // decoder: null when the input is UCS-2BE already.
    pipeline(icv::descriptor &cd, output_file &out, unit_decoder *decoder, progress_bar &bar,
             size_t chunk_bytes);

    // Converts one file; positions in messages count from its first byte, as
    // in iconv(1). Throws failure.
    void convert_file(input_file &in);

    uint64_t non_identical() const { return converter_.non_identical(); }

  private:
    // Reads one chunk behind the first `kept` bytes of data_; 0 at the end.
    size_t read_chunk(input_file &in, size_t kept);
    void convert_module_input(input_file &in);
    void convert_decoded_input(input_file &in);
    void convert_batch();

    unit_decoder *decoder_;
    progress_bar &bar_;
    size_t chunk_bytes_;
    std::vector<char> data_;
    unit_batch batch_;
    stream_converter converter_;
};

}  // namespace big5pconv

#endif  // CONVERTER_PIPELINE_H
