#include "converter/pipeline.h"

#include <algorithm>
#include <string>

#include "converter/failure.h"
#include "converter/hex_escape.h"

namespace big5pconv {

namespace {

// Output at a time, in bytes per input byte: room for BIG5+ from UTF-8 or
// from UCS-2BE, for UTF-8 from BIG5+, and for the rare longer forms.
constexpr size_t OUTPUT_BYTES_PER_INPUT_BYTE = 2;

constexpr const char ILLEGAL_REPLACEMENT[] = "?";

// Moves data_[from, to) to the front; returns how many bytes were kept.
size_t keep_tail(std::vector<char> &data, size_t from, size_t to) {
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
              data.begin() + static_cast<std::ptrdiff_t>(to), data.begin());
    return to - from;
}

// What the module writes for its own illegal input, for bytes glibc cannot
// decode: the target's ASCII.
std::string substitute_for(illegal_handling illegal, std::span<const char> sequence) {
    switch (illegal) {
        case illegal_handling::replace:
            return ILLEGAL_REPLACEMENT;
        case illegal_handling::hex:
            return hex_escapes(ILLEGAL_ESCAPE_PREFIX, sequence);
        default:
            return "";
    }
}

}  // namespace

pipeline::pipeline(icv::descriptor &cd, byte_sink &out, const conversion_plan &plan,
                   source_decoder *decoder, progress_bar &bar, size_t chunk_bytes)
    : decoder_(decoder),
      illegal_(plan.illegal),
      bar_(bar),
      chunk_bytes_(chunk_bytes),
      data_(chunk_bytes),
      converter_(cd, out, plan.bound, plan.module_reads,
                 decoder != nullptr ? module_input::decoded : module_input::as_given,
                 chunk_bytes * OUTPUT_BYTES_PER_INPUT_BYTE) {}

void pipeline::convert_file(input_file &in, uint64_t start) {
    if (decoder_ != nullptr) {
        convert_decoded_input(in, start);
    } else {
        convert_module_input(in, start);
    }
    converter_.finish_file();
}

size_t pipeline::read_chunk(input_file &in, size_t kept) {
    if (data_.size() < kept + chunk_bytes_) {
        data_.resize(kept + chunk_bytes_);
    }
    size_t got = in.read({data_.data() + kept, chunk_bytes_});
    bar_.advance(got);
    return got;
}

// A character the chunk's end cuts short waits for the next chunk; one
// still cut short at the end of the file goes to the module, which reports it.
void pipeline::convert_module_input(input_file &in, uint64_t start) {
    uint64_t offset = start;  // of data_[0] in the file
    size_t kept = 0;
    while (size_t got = read_chunk(in, kept)) {
        size_t length = kept + got;
        size_t converted = converter_.convert({data_.data(), length}, offset);
        kept = keep_tail(data_, converted, length);
        offset += converted;
    }
    converter_.convert_last({data_.data(), kept}, offset);
}

void pipeline::convert_decoded_input(input_file &in, uint64_t start) {
    uint64_t offset = start;  // of data_[0] in the file
    size_t kept = 0;
    for (;;) {
        size_t got = read_chunk(in, kept);
        size_t length = kept + got;
        size_t decoded = decode_chunk({data_.data(), length}, offset);
        if (got == 0) {
            if (decoded < length) {
                converter_.finish_file();
                throw failure(INCOMPLETE_INPUT_MESSAGE);
            }
            converter_.convert_last(decoder_->finish_file(), offset + decoded);
            return;
        }
        kept = keep_tail(data_, decoded, length);
        offset += decoded;
    }
}

size_t pipeline::decode_chunk(std::span<const char> data, uint64_t offset) {
    size_t position = 0;
    for (;;) {
        source_decoder::step step = decoder_->decode(data.subspan(position));
        converter_.convert_last(step.text, offset + position);
        position += step.consumed;
        switch (step.why) {
            case source_decoder::stop::end_of_data:
            case source_decoder::stop::cut_off:
                return position;
            case source_decoder::stop::text_full:
                break;
            case source_decoder::stop::illegal:
                position += handle_illegal(data.subspan(position), offset + position);
                break;
        }
    }
}

size_t pipeline::handle_illegal(std::span<const char> data, uint64_t offset) {
    if (illegal_ == illegal_handling::stop) {
        converter_.finish_file();
        throw failure("illegal input sequence at position " + std::to_string(offset));
    }
    size_t length = decoder_->illegal_length(data);
    converter_.insert(substitute_for(illegal_, data.first(length)));
    return length;
}

}  // namespace big5pconv
