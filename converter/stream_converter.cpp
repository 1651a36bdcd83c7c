#include "converter/stream_converter.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>

#include "converter/failure.h"
#include "converter/messages.h"
#include "generic_iconv/icv_contract.h"

namespace big5pconv {

namespace {

// Room for the longest output of a few of the longest characters, and for
// the characters of a possible escape the module held from the previous
// call, written as they are when the escape does not complete.
size_t room_for_a_call(const output_bound &bound) {
    return LONGEST_CHARACTER_BYTES * bound.per_char + bound.held;
}

// The input a call takes when the buffer is drained. The worst case of each
// character (a whole transliteration) is tens of times its real output, so
// the buffer reserves room for that beyond what is written at a time; the
// pages of that room are never touched in practice, and calls stay long
// instead of shrinking with the room left before each drain.
constexpr size_t CALL_INPUT_BYTES = size_t{64} << 10;

size_t reserved_bytes(const output_bound &bound, size_t drain_bytes) {
    return drain_bytes + CALL_INPUT_BYTES / bound.input_unit_bytes * bound.per_char + bound.held;
}

// What one probe takes at most: a character, or a run of UTF-16 high
// surrogates, each illegal before the next.
constexpr size_t PROBED_BYTES = 256;

[[noreturn]] void stop_at_position(uint64_t position) {
    throw illegal_input_at(position);
}

}  // namespace

stream_converter::stream_converter(icv::descriptor &cd, byte_sink &out, const output_bound &bound,
                                   module_source reads, module_input source, size_t output_bytes)
    : cd_(cd),
      out_(out),
      bound_(bound),
      reads_(reads),
      source_(source),
      drain_bytes_(std::max(output_bytes, 2 * room_for_a_call(bound))),
      output_bytes_(reserved_bytes(bound, drain_bytes_)),
      output_(new char[output_bytes_]) {}

size_t stream_converter::call_input_limit() const {
    return (room() - bound_.held) / bound_.per_char * bound_.input_unit_bytes;
}

void stream_converter::drain() {
    out_.write({output_.get(), used_});
    used_ = 0;
}

void stream_converter::make_room(size_t bytes) {
    if (used_ >= drain_bytes_ || room() < bytes) {
        drain();
    }
}

void stream_converter::stop_at(int error, uint64_t position) {
    // Characters of a possible escape the module holds come before the stop.
    flush_module();
    drain();
    if (error == EILSEQ && source_ == module_input::as_given) {
        stop_at_position(position);
    }
    throw failure(format_message(_("the module stopped: %s"), describe_errno(error).c_str()));
}

void stream_converter::drain_call(const char *from, const char *to, size_t written_from,
                                  const char *input_start, uint64_t offset) {
    if (!locates_sink_stops_) {
        return;
    }
    try {
        drain();
    } catch (const missing_character_stop &stop) {
        size_t before = stop.offset >= written_from ? stop.offset - written_from : 0;
        stop_at_position(offset + static_cast<uint64_t>(from - input_start) +
                         input_before_output(from, to, before));
    }
}

// The module holds nothing between calls here, so that it converts each
// character again as it did within the call.
size_t stream_converter::input_before_output(const char *from, const char *to,
                                             size_t output_bytes) {
    std::string scratch(room_for_a_call(bound_), '\0');
    const char *in = from;
    size_t written = 0;
    while (in < to) {
        size_t length = first_character(reads_, {in, static_cast<size_t>(to - in)});
        const char *character = in;
        char *out = scratch.data();
        size_t out_left = scratch.size();
        if (length == 0 || cd_.convert(character, length, out, out_left).failed() ||
            character == in) {
            break;
        }
        written += static_cast<size_t>(out - scratch.data());
        if (written > output_bytes) {
            break;
        }
        in = character;
    }
    return static_cast<size_t>(in - from);
}

bool stream_converter::convert_call(const char *&in, size_t length, const char *input_start,
                                    uint64_t offset, passing pass) {
    const char *call_start = in;
    size_t written_from = used_;
    char *out = output_.get() + used_;
    size_t out_left = room();
    icv::call_result result = cd_.convert(in, length, out, out_left);
    used_ = static_cast<size_t>(out - output_.get());
    if (counts_placeholders_) {
        placeholders_ +=
            placeholder_count(reads_, {call_start, static_cast<size_t>(in - call_start)});
    }
    if (pass == passing::at_once) {
        drain_call(call_start, in, written_from, input_start, offset);
    }
    if (!result.failed()) {
        non_identical_ += result.value;
        return true;
    }
    if (result.error == EINVAL) {
        return false;
    }
    stop_at(result.error, offset + static_cast<uint64_t>(in - input_start));
}

// The module sees that the character ends at the byte after it: it gets the
// character and a space, whose output is taken back.
void stream_converter::convert_before_a_probe(const char *&in, size_t length,
                                              const char *input_start, uint64_t offset) {
    const std::span<const char> space = space_in(reads_);
    std::array<char, PROBED_BYTES + LONGEST_CHARACTER_BYTES> probe{};
    std::copy(in, in + length, probe.begin());
    std::copy(space.begin(), space.end(), probe.begin() + static_cast<ptrdiff_t>(length));
    const char *probe_in = probe.data();
    size_t probe_left = length + space.size();
    char *out = output_.get() + used_;
    size_t out_left = room();
    icv::call_result result = cd_.convert(probe_in, probe_left, out, out_left);
    used_ = static_cast<size_t>(out - output_.get());
    if (result.failed()) {
        stop_at(result.error, offset + static_cast<uint64_t>(in - input_start));
    }
    non_identical_ += result.value;
    used_ -= bound_.ascii_char;
    in += length;
}

void stream_converter::report_to(const report_settings &settings) {
    report_ = settings.report;
    settings_ = settings;
    if (settings_.checking != nullptr && !settings_.total_alone) {
        int stops = 1;
        settings_.checking->control(CTL_SET_STOP_BEFORE_NON_ID, stops);
    }
}

bool stream_converter::convert_reported_call(const char *&in, const char *end,
                                             const char *input_start, uint64_t offset) {
    make_room(room_for_a_call(bound_));
    std::span<const char> share{in, std::min(static_cast<size_t>(end - in), call_input_limit())};
    size_t length = ascii_run(reads_, share);
    bool alone = length == 0;
    if (alone) {
        length = first_character(reads_, share);
        if (length == 0) {
            return false;
        }
        // The module writes what it holds of an escape when it meets a
        // character outside ASCII, which no escape holds: written first, it
        // is not taken for the character's.
        flush_module();
    }
    const char *call_start = in;
    size_t written_from = used_;
    uint64_t counted = non_identical_;
    if (alone && ends_at_the_next_byte(reads_, {in, length})) {
        convert_before_a_probe(in, length, input_start, offset);
    } else if (!convert_call(in, length, input_start, offset, passing::after_the_report) &&
               in == call_start) {
        return false;
    }
    bool decoded = source_ == module_input::decoded;
    uint64_t position = decoded ? offset : offset + static_cast<uint64_t>(call_start - input_start);
    std::span<const char> taken{call_start, static_cast<size_t>(in - call_start)};
    if (alone && settings_.stop_at_missing && non_identical_ != counted) {
        used_ = written_from;
        non_identical_ = counted;
        drain();
        if (decoded) {
            // Only the decoder knows what bytes the character came from.
            throw missing_character_stop(static_cast<size_t>(call_start - input_start));
        }
        stop_at_position(position);
    }
    if (alone) {
        report_->character(taken, position, decoded, non_identical_ - counted,
                           {output_.get() + written_from, used_ - written_from});
    } else {
        report_->plain(taken, position, decoded);
    }
    drain_call(call_start, in, written_from, input_start, offset);
    settled_ = !settings_.restoring || alone || ends_without_escape(reads_, taken);
    if (settings_.drain_each) {
        drain();
    }
    return true;
}

size_t stream_converter::convert_reported(std::span<const char> input, uint64_t offset) {
    const char *in = input.data();
    convert_by_character(in, input.data() + input.size(), input.data(), offset);
    return static_cast<size_t>(in - input.data());
}

size_t stream_converter::piece_within(std::span<const char> share) const {
    size_t whole = whole_characters(reads_, share);
    return settings_.restoring ? escape_free_prefix(reads_, share.first(whole)) : whole;
}

size_t stream_converter::next_piece(const char *in, const char *end) const {
    constexpr size_t PIECE_BYTES = 4096;
    return piece_within(
        {in, std::min({static_cast<size_t>(end - in), call_input_limit(), PIECE_BYTES})});
}

stream_converter::checked stream_converter::convert_checked_piece(const char *&in, size_t length,
                                                                  const char *input_start,
                                                                  uint64_t offset) {
    make_room((length + bound_.input_unit_bytes - 1) / bound_.input_unit_bytes * bound_.per_char +
              bound_.held);
    const char *call_in = in;
    char *out = output_.get() + used_;
    size_t out_left = room();
    icv::call_result result = settings_.checking->convert(call_in, length, out, out_left);
    // Before the character it stopped at, it converted as the run's own
    // descriptor would, and holds nothing of an escape there; but for
    // illegal input under restoration, which the run's own may drop from
    // between the characters of an escape.
    const bool stopped =
        result.failed() && (result.error == ICV_NON_ID_STOP ||
                            (result.error == EILSEQ && call_in != in && !settings_.restoring));
    if (stopped && result.error == EILSEQ && settings_.total_alone) {
        // A failed call returns no count, and this descriptor counts what
        // the target lacks: what came before the illegal input, again.
        settings_.checking->reset();
        size_t before = static_cast<size_t>(call_in - in);
        call_in = in;
        out = output_.get() + used_;
        out_left = room();
        result = settings_.checking->convert(call_in, before, out, out_left);
    }
    if (result.failed() && !stopped) {
        settings_.checking->reset();
        return checked::refused;
    }
    if (!result.failed()) {
        non_identical_ += result.value;
    }
    size_t written_from = used_;
    used_ = static_cast<size_t>(out - output_.get());
    const char *piece_start = in;
    in = call_in;
    if (report_->lists_characters() && in != piece_start) {
        const bool decoded = source_ == module_input::decoded;
        report_->plain({piece_start, static_cast<size_t>(in - piece_start)},
                       decoded ? offset : offset + static_cast<uint64_t>(piece_start - input_start),
                       decoded);
    }
    drain_call(piece_start, in, written_from, input_start, offset);
    return stopped ? checked::stopped : checked::whole;
}

// A piece goes through the checking descriptor, which stops before each
// character to count (one the target lacks, unless only the total is
// wanted, or illegal input): that character goes alone through the run's
// own descriptor, and the checking one goes on after it. A piece with
// characters the module does not count, or one the checking descriptor
// refuses whole, is halved, so that only small stretches around each such
// character go a character at a time.
bool stream_converter::convert_piece(const char *&in, size_t length, const char *input_start,
                                     uint64_t offset) {
    const char *const end = in + length;
    if (may_hold_uncounted(reads_, {in, length})) {
        return convert_halves(in, length, input_start, offset);
    }
    while (in < end) {
        switch (convert_checked_piece(in, static_cast<size_t>(end - in), input_start, offset)) {
            case checked::whole:
                return true;
            case checked::refused:
                return convert_halves(in, static_cast<size_t>(end - in), input_start, offset);
            case checked::stopped:
                if (!convert_reported_call(in, end, input_start, offset)) {
                    return false;
                }
                break;
        }
    }
    return true;
}

bool stream_converter::convert_halves(const char *&in, size_t length, const char *input_start,
                                      uint64_t offset) {
    constexpr size_t SMALLEST_HALVED = 64;
    size_t first = length > SMALLEST_HALVED ? piece_within({in, length / 2}) : 0;
    if (first > 0) {
        return convert_piece(in, first, input_start, offset) &&
               convert_piece(in, length - first, input_start, offset);
    }
    return convert_by_character(in, in + length, input_start, offset);
}

bool stream_converter::convert_by_character(const char *&in, const char *end,
                                            const char *input_start, uint64_t offset) {
    while (in < end) {
        if (!convert_reported_call(in, end, input_start, offset)) {
            return false;
        }
    }
    return true;
}

// A piece is converted again, a character at a time, from where it started:
// the run's descriptor was left holding nothing there, as the checking one
// is at the end of each piece it keeps.
size_t stream_converter::convert_counted(std::span<const char> input, uint64_t offset) {
    const char *in = input.data();
    const char *const end = input.data() + input.size();
    while (in < end) {
        make_room(room_for_a_call(bound_));
        // Each of a run of lone high surrogates goes alone, without the
        // search for a piece's end across the run.
        bool lone_highs =
            leading_lone_high_surrogates(reads_, {in, end}, LONGEST_CHARACTER_BYTES) > 0;
        size_t piece = settled_ && !lone_highs ? next_piece(in, end) : 0;
        bool went_on = piece > 0 ? convert_piece(in, piece, input.data(), offset)
                                 : convert_reported_call(in, end, input.data(), offset);
        if (!went_on) {
            break;
        }
    }
    return static_cast<size_t>(in - input.data());
}

size_t stream_converter::convert(std::span<const char> input, uint64_t offset) {
    if (settings_.checking != nullptr) {
        return convert_counted(input, offset);
    }
    if (report_ != nullptr) {
        return convert_reported(input, offset);
    }
    const char *in = input.data();
    const char *const end = input.data() + input.size();
    while (in < end) {
        make_room(room_for_a_call(bound_));
        size_t share = std::min(static_cast<size_t>(end - in), call_input_limit());
        if (size_t highs = leading_lone_high_surrogates(reads_, {in, share}, PROBED_BYTES)) {
            convert_before_a_probe(in, highs, input.data(), offset);
            continue;
        }
        size_t whole = whole_characters(reads_, {in, share});
        const char *call_start = in;
        // A module that finds a character cut short where none is leaves
        // it to the next read, as it would one at the end.
        if (whole == 0 || (!convert_call(in, whole, input.data(), offset) && in == call_start)) {
            break;
        }
    }
    return static_cast<size_t>(in - input.data());
}

void stream_converter::convert_last(std::span<const char> input, uint64_t offset) {
    size_t taken = convert(input, offset);
    if (taken == input.size()) {
        return;
    }
    const char *in = input.data() + taken;
    make_room(room_for_a_call(bound_));
    if (!convert_call(in, input.size() - taken, input.data(), offset)) {
        flush_module();
        drain();
        throw failure(_(INCOMPLETE_INPUT_MESSAGE));
    }
}

void stream_converter::flush_module() {
    make_room(bound_.held);
    char *out = output_.get() + used_;
    size_t out_left = room();
    icv::call_result result = cd_.flush(out, out_left);
    used_ = static_cast<size_t>(out - output_.get());
    if (result.failed()) {
        drain();
        throw failure(format_message(_("the module could not flush: %s"),
                                     describe_errno(result.error).c_str()));
    }
}

void stream_converter::insert(std::span<const char> target_bytes) {
    flush_module();
    if (target_bytes.size() > room()) {
        drain();
        out_.write(target_bytes);
        return;
    }
    memcpy(output_.get() + used_, target_bytes.data(), target_bytes.size());
    used_ += target_bytes.size();
}

void stream_converter::finish_file() {
    flush_module();
    drain();
    out_.end_file();
}

}  // namespace big5pconv
