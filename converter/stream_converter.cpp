#include "converter/stream_converter.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "converter/behaviour_bits.h"
#include "converter/failure.h"
#include "converter/hex_escape.h"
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

// What the module writes for either, as the options ask: the target's ASCII.
constexpr std::string_view NON_IDENTICAL_REPLACEMENT = "?";
constexpr std::string_view ILLEGAL_REPLACEMENT = "?";

// What one probe takes at most: a character, or a run of UTF-16 high
// surrogates, each illegal before the next.
constexpr size_t PROBED_BYTES = 256;

[[noreturn]] void stop_at_position(uint64_t position) {
    throw illegal_input_at(position);
}

}  // namespace

stream_converter::stream_converter(icv::descriptor &cd, byte_sink &out, const output_bound &bound,
                                   module_source reads, module_source writes, module_input source,
                                   size_t output_bytes)
    : cd_(cd),
      out_(out),
      bound_(bound),
      reads_(reads),
      writes_(writes),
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
    } catch (const non_identical_stop &stop) {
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

icv::call_result stream_converter::convert_into_room(const char *&in, size_t length) {
    char *out = output_.get() + used_;
    size_t out_left = room();
    icv::call_result result = cd_.convert(in, length, out, out_left);
    used_ = static_cast<size_t>(out - output_.get());
    return result;
}

bool stream_converter::convert_call(const char *&in, size_t length, const char *input_start,
                                    uint64_t offset) {
    const char *call_start = in;
    size_t written_from = used_;
    icv::call_result result = convert_into_room(in, length);
    if (counts_placeholders_) {
        placeholders_ +=
            placeholder_count(reads_, {call_start, static_cast<size_t>(in - call_start)});
    }
    drain_call(call_start, in, written_from, input_start, offset);
    if (!result.failed()) {
        add_non_identical(result.value);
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
    icv::call_result result = convert_into_room(probe_in, length + space.size());
    if (result.failed()) {
        stop_at(result.error, offset + static_cast<uint64_t>(in - input_start));
    }
    non_identical_ += result.value;
    used_ -= bound_.ascii_char;
    in += length;
}

namespace {

// The kind every non-identical character is counted as, where what is
// written for it does not depend on the character.
std::optional<problem_kind> kind_without_character(missing_handling missing) {
    switch (missing) {
        case missing_handling::replace:
            return problem_kind::replaced;
        case missing_handling::discard:
            return problem_kind::dropped;
        case missing_handling::hex:
            return problem_kind::escaped;
        case missing_handling::translit:
        case missing_handling::stop:
            break;
    }
    return std::nullopt;
}

// Passes grow to this many at a time, so that finding how many are left
// converts at most this many characters.
constexpr uint64_t MOST_PASSES = uint64_t{1} << 16;

// U+00E9, non-identical in BIG5+, as each module reading Unicode reads it.
std::string_view probe_character(module_source reads) {
    using namespace std::literals;
    if (!has_16_bit_units(reads)) {
        return "\xC3\xA9"sv;
    }
    return is_little_endian(reads) ? "\xE9\x00"sv : "\x00\xE9"sv;
}

}  // namespace

void stream_converter::report_to(const report_settings &settings) {
    report_ = settings.report;
    settings_ = settings;
    std::optional<problem_kind> kind = kind_without_character(settings.missing);
    // Held characters of an escape would be written at the probe for the
    // passes left; BIG5+ has every character the modules reading it write.
    batches_ = kind && !report_->lists_characters() && !settings.stop_at_non_identical &&
               !settings.restoring && !settings.drain_each && reads_ != module_source::big5plus;
    if (kind) {
        batch_kind_ = *kind;
    }
    // Illegal UCS-2BE units are found at the cost of a scan: calls end
    // before each and none stops, so that the module converts the
    // non-identical characters at its own speed, each call returning its count.
    ends_calls_before_illegal_ = batches_ && reads_ == module_source::ucs2be;
    int stops = ends_calls_before_illegal_ ? 0 : 1;
    cd_.control(CTL_SET_STOP_BEFORE_NON_ID, stops);
    // The converter handles illegal input itself, as settings.illegal says.
    int behaviour = 0;
    cd_.control(CTL_GET_BEHAVIOR, behaviour);
    behaviour &= ~static_cast<int>(ILLEGAL_BITS);
    cd_.control(CTL_SET_BEHAVIOR, behaviour);
}

void stream_converter::add_non_identical(uint64_t n) {
    non_identical_ += n;
    if (batches_) {
        passes_counted_ += n;
        report_->count_unlisted(batch_kind_, n);
    }
}

void stream_converter::grant_passes() {
    // Those of calls that returned no count.
    uint64_t uncounted = passes_granted_ - passes_counted_;
    non_identical_ += uncounted;
    report_->count_unlisted(batch_kind_, uncounted);
    int passes = static_cast<int>(next_passes_);
    cd_.control(CTL_PASS_NON_ID, passes);
    passes_granted_ = next_passes_;
    passes_counted_ = 0;
    passes_unknown_ = false;
    next_passes_ = std::min(2 * next_passes_, MOST_PASSES);
}

void stream_converter::settle_passes() {
    if (passes_unknown_) {
        uint64_t uncounted = passes_granted_ - passes_counted_ - passes_left();
        non_identical_ += uncounted;
        report_->count_unlisted(batch_kind_, uncounted);
    }
    passes_granted_ = 0;
    passes_counted_ = 0;
    passes_unknown_ = false;
}

uint64_t stream_converter::passes_left() {
    constexpr size_t PROBE_CHARACTERS = 1024;
    const std::string_view character = probe_character(reads_);
    std::string probe;
    for (size_t i = 0; i < PROBE_CHARACTERS; ++i) {
        probe += character;
    }
    std::string scratch(PROBE_CHARACTERS * bound_.per_char * character.size() + bound_.held, '\0');
    uint64_t left = 0;
    for (;;) {
        const char *in = probe.data();
        size_t in_left = probe.size();
        char *out = scratch.data();
        size_t out_left = scratch.size();
        icv::call_result result = cd_.convert(in, in_left, out, out_left);
        left += static_cast<uint64_t>(in - probe.data()) / character.size();
        if (result.failed()) {
            return left;
        }
    }
}

uint64_t stream_converter::position_of(const char *at, const char *input_start,
                                       uint64_t offset) const {
    return source_ == module_input::decoded ? offset
                                            : offset + static_cast<uint64_t>(at - input_start);
}

void stream_converter::write_ascii(std::string_view text) {
    for (char c : text) {
        if (writes_ == module_source::ucs2be) {
            output_[used_++] = '\0';
        }
        output_[used_++] = c;
    }
}

void stream_converter::tell_converted(std::span<const char> text, bool may_hold_uncounted,
                                      const char *input_start, uint64_t offset) {
    const bool decoded = source_ == module_input::decoded;
    if (!may_hold_uncounted) {
        if (report_->lists_characters() && !text.empty()) {
            report_->plain(text, position_of(text.data(), input_start, offset), decoded);
        }
        return;
    }
    while (!text.empty()) {
        size_t before = first_uncounted(reads_, text);
        if (before > 0 && report_->lists_characters()) {
            report_->plain(text.first(before), position_of(text.data(), input_start, offset),
                           decoded);
        }
        text = text.subspan(before);
        if (text.empty()) {
            return;
        }
        size_t length = first_character(reads_, text);
        report_->character(text.first(length), position_of(text.data(), input_start, offset),
                           decoded, 0, {});
        text = text.subspan(length);
    }
}

bool stream_converter::handle_non_identical(const char *&in, const char *end,
                                            const char *input_start, uint64_t offset) {
    size_t length = first_character(reads_, {in, static_cast<size_t>(end - in)});
    if (length == 0) {
        return false;
    }
    const bool decoded = source_ == module_input::decoded;
    if (settings_.stop_at_non_identical) {
        drain();
        if (decoded) {
            // Only the decoder knows what bytes the character came from.
            throw non_identical_stop(static_cast<size_t>(in - input_start));
        }
        stop_at_position(position_of(in, input_start, offset));
    }
    const char *character = in;
    size_t written_from = used_;
    switch (settings_.missing) {
        case missing_handling::discard:
            break;
        case missing_handling::hex:
            write_ascii(hex_escapes(NON_IDENTICAL_ESCAPE_PREFIX, {in, length}));
            break;
        case missing_handling::translit: {
            // Only the module transliterates: it converts the character
            // alone, under its behaviour word.
            int passes = 1;
            cd_.control(CTL_PASS_NON_ID, passes);
            const char *alone = in;
            icv::call_result result = convert_into_room(alone, length);
            if (result.failed()) {
                stop_at(result.error, position_of(in, input_start, offset));
            }
            break;
        }
        case missing_handling::replace:
        case missing_handling::stop:
            write_ascii(NON_IDENTICAL_REPLACEMENT);
            break;
    }
    ++non_identical_;
    in += length;
    report_->character({character, length}, position_of(character, input_start, offset), decoded, 1,
                       {output_.get() + written_from, used_ - written_from});
    drain_call(character, in, written_from, input_start, offset);
    return true;
}

bool stream_converter::handle_illegal(const char *&in, const char *end, const char *input_start,
                                      uint64_t offset) {
    if (settings_.illegal == illegal_handling::stop) {
        stop_at(EILSEQ, position_of(in, input_start, offset));
    }
    size_t length = first_character(reads_, {in, static_cast<size_t>(end - in)});
    if (length == 0) {
        return false;
    }
    const char *unit = in;
    size_t written_from = used_;
    if (settings_.illegal == illegal_handling::replace) {
        write_ascii(ILLEGAL_REPLACEMENT);
    } else if (settings_.illegal == illegal_handling::hex) {
        write_ascii(hex_escapes(ILLEGAL_ESCAPE_PREFIX, {in, length}));
    }
    in += length;
    report_->character({unit, length}, position_of(unit, input_start, offset),
                       source_ == module_input::decoded, 0,
                       {output_.get() + written_from, used_ - written_from});
    drain_call(unit, in, written_from, input_start, offset);
    return true;
}

size_t stream_converter::reported_share(const char *in, const char *end, bool ends_file) const {
    const size_t available = static_cast<size_t>(end - in);
    std::span<const char> share{in, std::min(available, call_input_limit())};
    // What looks cut short at the end of a file may be illegal input the
    // module tells only from the bytes after it, or is cut short indeed.
    const bool takes_the_rest = ends_file && share.size() == available;
    if (!settings_.drain_each) {
        return takes_the_rest ? share.size() : whole_characters(reads_, share);
    }
    size_t ascii = ascii_run(reads_, share);
    if (ascii > 0) {
        return ascii;
    }
    size_t length = first_character(reads_, share);
    if (length == 0) {
        return takes_the_rest ? share.size() : 0;
    }
    // Alone, the module would take it for a character cut short: with the
    // byte (UTF-16: the unit) after it, it stops at it as illegal input.
    const size_t next = has_16_bit_units(reads_) ? 2 : 1;
    return ends_at_the_next_byte(reads_, share.first(length)) ? length + next : length;
}

// The module stops at each problem character, which the converter then
// handles itself, so that every call's count and output are known.
size_t stream_converter::convert_reported(std::span<const char> input, uint64_t offset,
                                          bool ends_file) {
    const char *in = input.data();
    const char *const end = input.data() + input.size();
    while (in < end) {
        make_room(room_for_a_call(bound_));
        // A lone UTF-16 high surrogate before another goes with that one
        // alone, which stops the module at it, without the search for a
        // share's end across a run of them.
        size_t share = leading_lone_high_surrogates(reads_, {in, static_cast<size_t>(end - in)},
                                                    LONGEST_CHARACTER_BYTES) > 0
                           ? LONGEST_CHARACTER_BYTES
                           : reported_share(in, end, ends_file);
        // Of UCS-2BE, the scan for the share's end tells it too.
        bool share_may_hold_uncounted = true;
        if (ends_calls_before_illegal_ && share > 0) {
            ucs2_scan scan = scan_ucs2be({in, share});
            // An illegal unit alone stops the call before it converts anything.
            constexpr size_t UNIT_BYTES = 2;
            share = scan.before_illegal > 0 ? scan.before_illegal : std::min(share, UNIT_BYTES);
            share_may_hold_uncounted = scan.holds_uncounted;
        }
        if (share == 0) {
            break;
        }
        const char *call_start = in;
        size_t written_from = used_;
        icv::call_result result = convert_into_room(in, share);
        const std::span<const char> converted{call_start, static_cast<size_t>(in - call_start)};
        tell_converted(converted, share_may_hold_uncounted && may_hold_uncounted(reads_, converted),
                       input.data(), offset);
        drain_call(call_start, in, written_from, input.data(), offset);
        bool went_on = true;
        if (result.failed() && result.error != ICV_NON_ID_STOP && in != call_start &&
            passes_granted_ > 0) {
            passes_unknown_ = true;
            // Illegal input among them: smaller batches, fewer to find.
            next_passes_ = 1;
        }
        if (!result.failed()) {
            add_non_identical(result.value);
        } else if (result.error == ICV_NON_ID_STOP && batches_) {
            grant_passes();
        } else if (result.error == ICV_NON_ID_STOP) {
            went_on = handle_non_identical(in, end, input.data(), offset);
        } else if (result.error == EILSEQ) {
            went_on = handle_illegal(in, end, input.data(), offset);
        } else if (result.error == EINVAL) {
            // A module that finds a character cut short where none is
            // leaves it to the next read, as it would one at the end.
            went_on = in != call_start;
        } else {
            stop_at(result.error, position_of(in, input.data(), offset));
        }
        if (!went_on) {
            break;
        }
        if (settings_.drain_each) {
            drain();
        }
    }
    return static_cast<size_t>(in - input.data());
}

size_t stream_converter::convert(std::span<const char> input, uint64_t offset) {
    if (report_ != nullptr) {
        return convert_reported(input, offset, false);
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
    size_t taken =
        report_ != nullptr ? convert_reported(input, offset, true) : convert(input, offset);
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
    settle_passes();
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
