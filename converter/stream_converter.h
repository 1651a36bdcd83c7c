// Drives one module descriptor over a stream of input bytes and writes what
// it produces.
#ifndef CONVERTER_STREAM_CONVERTER_H
#define CONVERTER_STREAM_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>

#include "converter/byte_sink.h"
#include "converter/character_boundaries.h"
#include "converter/problem_report.h"
#include "generic_iconv/output_bound.h"
#include "loader/icv_loader.h"

namespace big5pconv {

// Whether the module reads the input as given, so that where it stops is a
// position in the input, or text iconv(3) decoded from it.
enum class module_input { as_given, decoded };

// How a run keeps its problem report.
struct report_settings {
    problem_report *report = nullptr;
    // The module's output goes on after each character, so that what comes
    // after it can report at the character.
    bool drain_each = false;
    // For counts alone: a descriptor of the same module that stops at
    // illegal input and, unless only the total is wanted, before each
    // character the target lacks. Pieces of input go through it in one call
    // each; the character it stops at goes alone through the run's own
    // descriptor.
    icv::descriptor *checking = nullptr;
    // The module may hold characters of an escape from one call to the
    // next, so that pieces must end where it holds none.
    bool restoring = false;
    // --missing=stop: the first character the module counts ends the run,
    // nothing written for it.
    bool stop_at_missing = false;
    // Only the total of what was lost is wanted: a piece the checking
    // descriptor converts whole is kept with its count, whatever it counted.
    bool total_alone = false;
};

class stream_converter {
  public:
    // bound: the module's. Each call gets whole characters, no more than
    // the room left in the output buffer takes in the worst case, so that
    // no call stops for room or at a cut character and every call's
    // non-identical count is known. output_bytes, what is written at a time,
    // is raised to what a few characters need.
    stream_converter(icv::descriptor &cd, byte_sink &out, const output_bound &bound,
                     module_source reads, module_input source, size_t output_bytes);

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

    // Characters the target lacks, whatever was written for them.
    uint64_t non_identical() const { return non_identical_; }
    // Characters written as the placeholder F9FE, which the module does not
    // count; counted without a report only after count_placeholders().
    uint64_t placeholders() const { return placeholders_; }
    void count_placeholders() { counts_placeholders_ = true; }

    // For a sink that stops at a character the output lacks: what each call
    // writes goes on at once, so that the stop is told at the character's
    // place in the input. The module must hold nothing from call to call.
    void locate_sink_stops() { locates_sink_stops_ = true; }

    // From now on each character outside ASCII goes to the module alone and
    // is told to the report with what the module wrote for it, except in
    // pieces settings.checking finds nothing to count in. Slower: only while
    // a report is kept.
    void report_to(const report_settings &settings);

  private:
    size_t room() const { return output_bytes_ - used_; }
    size_t call_input_limit() const;
    // When what a call wrote goes on to the sink that locates its stops: at
    // once, or after the report is told what the call wrote, which passing
    // it on takes out of output_.
    enum class passing { at_once, after_the_report };
    // Converts in[0, length) in one call; false when it ends at a cut character.
    bool convert_call(const char *&in, size_t length, const char *input_start, uint64_t offset,
                      passing pass = passing::at_once);
    // Converts alone a character the module takes as illegal only when it
    // sees the byte after it (ends_at_the_next_byte).
    void convert_before_a_probe(const char *&in, size_t length, const char *input_start,
                                uint64_t offset);
    size_t convert_reported(std::span<const char> input, uint64_t offset);
    size_t convert_counted(std::span<const char> input, uint64_t offset);
    // The longest prefix of the next share of input that is whole characters
    // after which the module holds nothing; 0 when there is none.
    size_t next_piece(const char *in, const char *end) const;
    // The longest prefix of share that is whole characters after which the
    // module holds nothing; 0 when there is none.
    size_t piece_within(std::span<const char> share) const;
    // Converts a piece, through the checking descriptor but for the
    // characters to count; false when it cannot go on in this input.
    bool convert_piece(const char *&in, size_t length, const char *input_start, uint64_t offset);
    bool convert_by_character(const char *&in, const char *end, const char *input_start,
                              uint64_t offset);
    // How a piece went through the checking descriptor: whole; up to the
    // first character to count, left at `in`; or refused, with nothing
    // written or counted.
    enum class checked { whole, stopped, refused };
    checked convert_checked_piece(const char *&in, size_t length, const char *input_start,
                                  uint64_t offset);
    // A piece in two halves, each as a piece; a small one a character at a
    // time.
    bool convert_halves(const char *&in, size_t length, const char *input_start, uint64_t offset);
    // Converts one ASCII run or one other character in one call, telling the
    // report; false when it cannot go on in this input.
    bool convert_reported_call(const char *&in, const char *end, const char *input_start,
                               uint64_t offset);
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
    // The run's descriptor holds no characters of an escape.
    bool settled_ = true;
};

}  // namespace big5pconv

#endif  // CONVERTER_STREAM_CONVERTER_H
