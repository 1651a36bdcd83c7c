// Drives one module descriptor over a stream of input bytes and writes what
// it produces.
#ifndef CONVERTER_STREAM_CONVERTER_H
#define CONVERTER_STREAM_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>
#include <string_view>

#include "converter/byte_sink.h"
#include "converter/character_boundaries.h"
#include "converter/conversion_plan.h"
#include "converter/problem_report.h"
#include "generic_iconv/output_bound.h"
#include "loader/icv_loader.h"

namespace big5pconv {

// Whether the module reads the input as given, so that where it stops is a
// position in the input, or text iconv(3) decoded from it.
enum class module_input { as_given, decoded };

// How a run keeps its problem report. The descriptor then stops at illegal
// input (report_to clears the bits of its behaviour word for it) and before
// each non-identical character, and the converter writes what the options
// ask for either, so that each is counted, and told to the report at its
// place, as it is met.
struct report_settings {
    problem_report *report = nullptr;
    // The module's output goes on after each character, so that what comes
    // after it can report at the character.
    bool drain_each = false;
    // --missing=stop: the first non-identical character ends the run,
    // nothing written for it.
    bool stop_at_non_identical = false;
    // What the options ask for illegal input and for a non-identical
    // character (missing_handling::translit: the module transliterates it).
    illegal_handling illegal = illegal_handling::stop;
    missing_handling missing = missing_handling::replace;
    // The module may hold characters of an escape from one call to the next.
    bool restoring = false;
};

class stream_converter {
  public:
    // bound: the module's. Each call gets whole characters, no more than
    // the room left in the output buffer takes in the worst case, so that
    // no call stops for room or at a cut character and every call's
    // non-identical count is known. output_bytes, what is written at a time,
    // is raised to what a few characters need.
    // writes: the form of the module's output, in which the converter
    // writes what stands for illegal input and non-identical characters.
    stream_converter(icv::descriptor &cd, byte_sink &out, const output_bound &bound,
                     module_source reads, module_source writes, module_input source,
                     size_t output_bytes);

    // Converts input, which starts at `offset` in its file, up to a
    // character the end of the input cuts short, and returns how many bytes
    // that was. Throws failure when the module stops at illegal input, after
    // writing everything converted before it.
    size_t convert(std::span<const char> input, uint64_t offset);
    // The same for input that ends a file, where a cut character is
    // incomplete input.
    void convert_last(std::span<const char> input, uint64_t offset);
    // Writes bytes of the target after what the module holds back
    // (characters of a possible escape, which cannot reach across them).
    void insert(std::span<const char> target_bytes);
    // The end of one input file: what the module holds, everything buffered,
    // and the end of the file for out.
    void finish_file();

    // Non-identical characters, whatever was written for them.
    uint64_t non_identical() const { return non_identical_; }
    // Characters written as the placeholder F9FE, which the module does not
    // count; counted without a report only after count_placeholders().
    uint64_t placeholders() const { return placeholders_; }
    void count_placeholders() { counts_placeholders_ = true; }

    // For a sink that stops at a non-identical character: what each call
    // writes goes on at once, so that the stop is told at the character's
    // place in the input. The module must hold nothing from call to call.
    void locate_sink_stops() { locates_sink_stops_ = true; }

    // From now on every problem character is told to the report, and the
    // module stops at each (see report_settings); with drain_each, input
    // goes to the module an ASCII run or one other character at a time.
    void report_to(const report_settings &settings);

  private:
    size_t room() const { return output_bytes_ - used_; }
    // One module call from in into the room left, which it then uses.
    icv::call_result convert_into_room(const char *&in, size_t length);
    size_t call_input_limit() const;
    // Converts in[0, length) in one call; false when it ends at a cut character.
    bool convert_call(const char *&in, size_t length, const char *input_start, uint64_t offset);
    // Converts alone a character the module takes as illegal only when it
    // sees the byte after it (ends_at_the_next_byte), or a run of them.
    void convert_before_a_probe(const char *&in, size_t length, const char *input_start,
                                uint64_t offset);
    // ends_file: input ends a file, so that no character of it waits for
    // more input.
    size_t convert_reported(std::span<const char> input, uint64_t offset, bool ends_file);
    // How much of [in, end) the next call of convert_reported takes: the
    // whole characters of the room's share, or with drain_each one ASCII
    // run or one other character; 0 when a character is cut short.
    size_t reported_share(const char *in, const char *end, bool ends_file) const;
    // The character at `in`, where the module stopped, handled as the
    // options ask, counted and told to the report; `in` moves past it.
    // False when its end is not in [in, end) yet.
    bool handle_non_identical(const char *&in, const char *end, const char *input_start,
                              uint64_t offset);
    bool handle_illegal(const char *&in, const char *end, const char *input_start, uint64_t offset);
    // Tells the report of text the module converted without a stop, and of
    // the characters in it the module does not count (placeholders, U+FEFF),
    // looked for where it may hold any.
    void tell_converted(std::span<const char> text, bool may_hold_uncounted,
                        const char *input_start, uint64_t offset);
    // Writes ASCII text in the module's output form.
    void write_ascii(std::string_view text);
    uint64_t position_of(const char *at, const char *input_start, uint64_t offset) const;
    // Counts n non-identical characters, by kind too while they are
    // let through in batches.
    void add_non_identical(uint64_t n);
    // At a stop before a non-identical character, while they are let
    // through in batches: the passes granted at the last stop are used up,
    // and more are granted, twice as many as then.
    void grant_passes();
    // Before a reset takes back the passes left: those calls that ended at
    // illegal input used, which they returned no count of, are counted.
    void settle_passes();
    // How many passes the module has left, found by converting
    // non-identical characters into scratch until it stops.
    uint64_t passes_left();
    void flush_module();
    void make_room(size_t bytes);
    void drain();
    // Passes on what the call that converted [from, to) wrote from
    // output_[written_from] on, when sink stops are located.
    void drain_call(const char *from, const char *to, size_t written_from, const char *input_start,
                    uint64_t offset);
    // How much of [from, to) the module turns into output_bytes bytes or
    // fewer: where the character that writes the byte after them starts.
    size_t input_before_output(const char *from, const char *to, size_t output_bytes);
    [[noreturn]] void stop_at(int error, uint64_t position);

    icv::descriptor &cd_;
    byte_sink &out_;
    output_bound bound_;
    module_source reads_;
    module_source writes_;
    module_input source_;
    // Output is written once this much is buffered.
    size_t drain_bytes_;
    size_t output_bytes_;
    std::unique_ptr<char[]> output_;
    size_t used_ = 0;
    uint64_t non_identical_ = 0;
    uint64_t placeholders_ = 0;
    bool counts_placeholders_ = false;
    bool locates_sink_stops_ = false;
    problem_report *report_ = nullptr;
    report_settings settings_;
    // Where nothing but counts is kept and what is written for a
    // non-identical character does not depend on the character, the module
    // lets such characters through in batches of passes, so that it stops only
    // once a batch: the kind they are counted as, the passes of the batch
    // and how many of them calls returned as their count.
    bool batches_ = false;
    problem_kind batch_kind_ = problem_kind::replaced;
    uint64_t passes_granted_ = 0;
    uint64_t passes_counted_ = 0;
    // A call since the grant ended at illegal input after converting
    // something: how many passes it used is not known yet.
    bool passes_unknown_ = false;
    uint64_t next_passes_ = 1;
    // Counts alone from UCS-2BE: no stop, each call ending before illegal
    // input, so that every call returns a count.
    bool ends_calls_before_illegal_ = false;
};

}  // namespace big5pconv

#endif  // CONVERTER_STREAM_CONVERTER_H
