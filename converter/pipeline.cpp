#include "converter/pipeline.h"

#include <string.h>

#include <algorithm>
#include <string>

#include "converter/buffer_limits.h"
#include "converter/failure.h"
#include "converter/hex_escape.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

// Output at a time, in bytes per input byte: room for BIG5+ from UTF-8 or
// from UTF-16, for UTF-8 from BIG5+, and for the rare longer forms.
constexpr size_t OUTPUT_BYTES_PER_INPUT_BYTE = 2;

constexpr const char ILLEGAL_REPLACEMENT[] = "?";

// The follower's text is thrown away: a small buffer does.
constexpr size_t FOLLOWER_TEXT_BYTES = 4096;

// Room beyond a chunk for what the last chunk left: a cut character or
// shift sequence, so that the buffer is never reallocated in practice.
constexpr size_t KEPT_TAIL_ROOM = 64;

// Moves data[from, to) to the front; returns how many bytes were kept.
size_t keep_tail(char *data, size_t from, size_t to) {
    memmove(data, data + from, to - from);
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
      decode_from_(plan.decode_from),
      module_reads_(plan.module_reads),
      illegal_(plan.illegal),
      bar_(bar),
      chunk_bytes_(chunk_bytes),
      data_(new char[chunk_bytes + KEPT_TAIL_ROOM]),
      data_bytes_(chunk_bytes + KEPT_TAIL_ROOM),
      converter_(cd, out, plan.bound, plan.module_reads, plan.module_writes,
                 decoder != nullptr ? module_input::decoded : module_input::as_given,
                 std::min(chunk_bytes * OUTPUT_BYTES_PER_INPUT_BYTE, LARGEST_STAGE_BUFFER)) {
    if (plan.missing == missing_handling::stop && !plan.encode_to.empty()) {
        converter_.locate_sink_stops();
    }
}

void pipeline::convert_file(input_file &in, uint64_t start) {
    if (report_ != nullptr) {
        report_->read_from(module_reads_);
    }
    if (decoder_ != nullptr) {
        convert_decoded_input(in, start);
    } else {
        convert_module_input(in, start);
    }
    converter_.finish_file();
}

// Grows to exactly what is needed: doubling a chunk-sized buffer would
// double the run's memory.
void pipeline::make_room_behind(size_t kept) {
    if (kept + chunk_bytes_ <= data_bytes_) {
        return;
    }
    std::unique_ptr<char[]> larger(new char[kept + chunk_bytes_]);
    memcpy(larger.get(), data_.get(), kept);
    data_ = std::move(larger);
    data_bytes_ = kept + chunk_bytes_;
}

size_t pipeline::read_chunk(input_file &in, size_t kept) {
    make_room_behind(kept);
    size_t got = in.read({data_.get() + kept, chunk_bytes_});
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
        size_t converted = converter_.convert({data_.get(), length}, offset);
        kept = keep_tail(data_.get(), converted, length);
        offset += converted;
    }
    converter_.convert_last({data_.get(), kept}, offset);
}

void pipeline::convert_decoded_input(input_file &in, uint64_t start) {
    uint64_t offset = start;  // of data_[0] in the file
    size_t kept = 0;
    for (;;) {
        size_t got = read_chunk(in, kept);
        size_t length = kept + got;
        size_t decoded = decode_chunk({data_.get(), length}, offset);
        if (got == 0) {
            if (decoded < length) {
                converter_.finish_file();
                throw failure(_(INCOMPLETE_INPUT_MESSAGE));
            }
            try {
                converter_.convert_last(decoder_->finish_file(), offset + decoded);
            } catch (const non_identical_stop &) {
                throw illegal_input_at(offset + decoded);
            }
            if (follower_) {
                follower_->finish_file();
            }
            return;
        }
        kept = keep_tail(data_.get(), decoded, length);
        offset += decoded;
    }
}

void pipeline::report_to(const report_settings &settings) {
    report_ = settings.report;
    // Characters of decoded input are listed a character at a time: only so
    // does the decoder tell where each came from.
    by_character_ = decoder_ != nullptr && settings.report->lists_characters();
    if (settings.stop_at_non_identical && decoder_ != nullptr) {
        follower_.emplace(decode_from_, FOLLOWER_TEXT_BYTES);
    }
    converter_.report_to(settings);
}

void pipeline::convert_step(const source_decoder::step &step, std::span<const char> data,
                            uint64_t offset) {
    try {
        converter_.convert_last(step.text, offset);
    } catch (const non_identical_stop &stop) {
        throw illegal_input_at(offset + input_before_text(data.first(step.consumed), stop.offset));
    }
    if (follower_) {
        follow(data.first(step.consumed));
    }
}

void pipeline::follow(std::span<const char> bytes) {
    while (!bytes.empty()) {
        size_t consumed = follower_->decode(bytes).consumed;
        if (consumed == 0) {
            return;
        }
        bytes = bytes.subspan(consumed);
    }
}

// The follower, in the state the decoder had before the bytes, decodes them
// a character at a time.
size_t pipeline::input_before_text(std::span<const char> bytes, size_t text_bytes) {
    size_t produced = 0;
    size_t position = 0;
    size_t length = 1;
    while (position < bytes.size()) {
        source_decoder::step step = follower_->decode(bytes.subspan(position, length));
        if (step.consumed > 0) {
            produced += step.text.size();
            if (produced > text_bytes) {
                break;
            }
            position += step.consumed;
            length = 1;
        } else if (position + length < bytes.size()) {
            ++length;
        } else {
            break;
        }
    }
    return position;
}

// Each step is given one byte more until it decodes something, so that the
// text it gives comes from the bytes at a known offset.
size_t pipeline::decode_chunk_by_character(std::span<const char> data, uint64_t offset) {
    size_t position = 0;
    size_t length = 1;
    while (position < data.size()) {
        source_decoder::step step = decoder_->decode(data.subspan(position, length));
        if (step.why == source_decoder::stop::illegal) {
            position += handle_illegal(data.subspan(position), offset + position);
            length = 1;
        } else if (step.consumed > 0) {
            convert_step(step, data.subspan(position), offset + position);
            position += step.consumed;
            length = 1;
        } else if (position + length < data.size()) {
            ++length;
        } else {
            break;
        }
    }
    return position;
}

size_t pipeline::decode_chunk(std::span<const char> data, uint64_t offset) {
    if (by_character_) {
        return decode_chunk_by_character(data, offset);
    }
    size_t position = 0;
    for (;;) {
        source_decoder::step step = decoder_->decode(data.subspan(position));
        convert_step(step, data.subspan(position), offset + position);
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
        throw illegal_input_at(offset);
    }
    size_t length = decoder_->illegal_length(data);
    std::string substitute = substitute_for(illegal_, data.first(length));
    if (report_ != nullptr) {
        report_->illegal_bytes(data.first(length), offset, substitute);
    }
    converter_.insert(substitute);
    return length;
}

}  // namespace big5pconv
