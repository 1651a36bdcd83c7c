// Reads one input file in fixed-size chunks and hands it to the module,
// directly or through the decoder, carrying characters cut by a chunk's end
// over to the next chunk.
#ifndef CONVERTER_PIPELINE_H
#define CONVERTER_PIPELINE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "converter/conversion_plan.h"
#include "converter/input_file.h"
#include "converter/progress_bar.h"
#include "converter/source_decoder.h"
#include "converter/stream_converter.h"

namespace big5pconv {

class pipeline {
  public:
    // decoder: null when the module reads the input as it is.
    pipeline(icv::descriptor &cd, byte_sink &out, const conversion_plan &plan,
             source_decoder *decoder, progress_bar &bar, size_t chunk_bytes);

    // Converts one file; positions in messages count from its first byte, as
    // in iconv(1), `start` being the position of what is left to read (after
    // a byte-order mark). Throws failure.
    void convert_file(input_file &in, uint64_t start = 0);

    uint64_t non_identical() const { return converter_.non_identical(); }
    // See stream_converter::placeholders().
    uint64_t placeholders() const { return converter_.placeholders(); }
    void count_placeholders() { converter_.count_placeholders(); }

    // Tells the report every problem character, at its place in the input
    // unless only counts are kept: decoded input then goes to the module a
    // character at a time.
    void report_to(const report_settings &settings);

  private:
    // Reads one chunk behind the first `kept` bytes of data_; 0 at the end.
    size_t read_chunk(input_file &in, size_t kept);
    void make_room_behind(size_t kept);
    void convert_module_input(input_file &in, uint64_t start);
    void convert_decoded_input(input_file &in, uint64_t start);
    // Decodes and converts data up to a character its end cuts short;
    // returns how many bytes that was.
    size_t decode_chunk(std::span<const char> data, uint64_t offset);
    // The same, one input character per step.
    size_t decode_chunk_by_character(std::span<const char> data, uint64_t offset);
    // Handles the illegal sequence data starts with; returns its length.
    size_t handle_illegal(std::span<const char> data, uint64_t offset);
    // Converts the text a step decoded from data, at offset; a stop at a
    // non-identical character names the byte the character came from.
    void convert_step(const source_decoder::step &step, std::span<const char> data,
                      uint64_t offset);
    // The follower decodes what the decoder decoded, a step behind.
    void follow(std::span<const char> bytes);
    // How many of the bytes the text before text_bytes came from.
    size_t input_before_text(std::span<const char> bytes, size_t text_bytes);

    source_decoder *decoder_;
    std::string decode_from_;
    module_source module_reads_;
    // --missing=stop: a second decoder in the state the first had before
    // its last step, which finds the bytes a character came from.
    std::optional<source_decoder> follower_;
    illegal_handling illegal_;
    progress_bar &bar_;
    size_t chunk_bytes_;
    // Left uninitialised: only the pages a read fills become resident.
    std::unique_ptr<char[]> data_;
    size_t data_bytes_;
    stream_converter converter_;
    problem_report *report_ = nullptr;
    bool by_character_ = false;
};

}  // namespace big5pconv

#endif  // CONVERTER_PIPELINE_H
