#include "converter/pipeline.h"

#include <algorithm>

#include "converter/failure.h"

namespace big5pconv {

namespace {

// ASCII decodes to one unit a byte, so half a chunk's worth of units takes
// a chunk in two batches at most and keeps the output buffer small.
size_t batch_units_for(size_t chunk_bytes) {
    return std::max(chunk_bytes / UNIT_BYTES, size_t{1}) + MAX_UNITS_PER_CHARACTER;
}

size_t max_module_input(size_t chunk_bytes) {
    return std::max(chunk_bytes + UNIT_BYTES, batch_units_for(chunk_bytes) * UNIT_BYTES);
}

// Moves data_[from, to) to the front; returns how many bytes were kept.
size_t keep_tail(std::vector<char> &data, size_t from, size_t to) {
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(from),
              data.begin() + static_cast<std::ptrdiff_t>(to), data.begin());
    return to - from;
}

}  // namespace

pipeline::pipeline(icv::descriptor &cd, output_file &out, unit_decoder *decoder, progress_bar &bar,
                   size_t chunk_bytes)
    : decoder_(decoder),
      bar_(bar),
      chunk_bytes_(chunk_bytes),
      data_(chunk_bytes + UNIT_BYTES),
      batch_(decoder != nullptr ? batch_units_for(chunk_bytes) : 0),
      converter_(cd, out, max_module_input(chunk_bytes)) {}

void pipeline::convert_file(input_file &in) {
    if (decoder_ != nullptr) {
        convert_decoded_input(in);
    } else {
        convert_module_input(in);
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

// Whole units go to the module as they come; an odd byte waits for the next
// chunk. One left at the end goes to the module too, which reports it.
void pipeline::convert_module_input(input_file &in) {
    uint64_t offset = 0;  // of data_[0] in the file
    size_t kept = 0;
    while (size_t got = read_chunk(in, kept)) {
        size_t length = kept + got;
        size_t whole = length - length % UNIT_BYTES;
        converter_.convert({data_.data(), whole}, input_positions{offset, {}});
        kept = keep_tail(data_, whole, length);
        offset += whole;
    }
    if (kept > 0) {
        converter_.convert({data_.data(), kept}, input_positions{offset, {}});
    }
}

// A character the chunk's end cuts off waits for the next chunk; one still
// cut off at the end of the file is incomplete input.
void pipeline::convert_decoded_input(input_file &in) {
    uint64_t offset = 0;  // of data_[0] in the file
    size_t kept = 0;
    for (;;) {
        size_t got = read_chunk(in, kept);
        size_t length = kept + got;
        size_t position = 0;
        bool cut_off = false;
        while (position < length && !cut_off) {
            if (!batch_.has_room_for(MAX_UNITS_PER_CHARACTER)) {
                convert_batch();
            }
            unit_decoder::progress step = decoder_->decode(
                {data_.data() + position, length - position}, offset + position, batch_);
            position += step.consumed;
            cut_off = step.cut_off;
        }
        convert_batch();
        if (got == 0) {
            if (cut_off) {
                throw failure(INCOMPLETE_INPUT_MESSAGE);
            }
            decoder_->finish(offset + position, batch_);
            convert_batch();
            return;
        }
        kept = keep_tail(data_, position, length);
        offset += position;
    }
}

void pipeline::convert_batch() {
    if (!batch_.empty()) {
        converter_.convert(batch_.bytes(), batch_.positions());
        batch_.clear();
    }
}

}  // namespace big5pconv
