// The list of problem characters --report writes, and the summary by kind
// that it and -v end with. The converter hands the module one character at a
// time while a report is kept, so that every call's count and output belong
// to one character at a known place.
#ifndef CONVERTER_PROBLEM_REPORT_H
#define CONVERTER_PROBLEM_REPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <array>
#include <span>
#include <string>

#include "converter/character_boundaries.h"

namespace big5pconv {

enum class problem_kind {
    replaced,
    dropped,
    escaped,
    transliterated,
    placeholder,
    mark_dropped,  // U+FEFF, a byte-order mark anywhere, which the module drops
    illegal_dropped,
    illegal_replaced,
    illegal_escaped,
};
constexpr size_t PROBLEM_KINDS = 9;

// Where a character stands in the input as given: lines end at "\n";
// columns count characters, an illegal sequence as one; both from 1.
struct text_position {
    uint64_t offset = 0;
    uint64_t line = 1;
    uint64_t column = 1;
};

class problem_report {
  public:
    // lines: where each problem character's line goes; null for -v alone.
    // module_writes: the form of the module's output when it reads BIG5+.
    problem_report(FILE *lines, module_source module_reads, module_source module_writes,
                   std::string target_name);

    void start_file(const std::string &name);
    // The form the module reads from now on, when an input goes through
    // another module of the family.
    void read_from(module_source module_reads);

    // Whole characters of the module's input with no problem among them,
    // starting at offset (for input the converter decoded, the offset of
    // what it came from).
    void plain(std::span<const char> text, uint64_t offset, bool decoded);
    // One character of the module's input, the module's count for it and
    // what the module wrote for it.
    void character(std::span<const char> bytes, uint64_t offset, bool decoded, uint64_t count,
                   std::span<const char> written);
    // Bytes the converter's decoder could not read, and what it wrote.
    void illegal_bytes(std::span<const char> bytes, uint64_t offset, std::span<const char> written);
    // A character of the module's UTF-8 output that is non-identical in the
    // encoding iconv(3) writes, or that glibc transliterated, and what was written
    // (in that encoding); at the character the module converted last.
    void non_identical_in_target(std::span<const char> utf8, problem_kind kind,
                                 std::span<const char> written);

    // Counts n characters of one kind without a line each: only when
    // characters are not listed.
    void count_unlisted(problem_kind kind, uint64_t n) { counts_[static_cast<size_t>(kind)] += n; }

    // Whether each problem character gets a line, at its place in the input.
    bool lists_characters() const { return lines_ != nullptr; }

    uint64_t count(problem_kind kind) const { return counts_[static_cast<size_t>(kind)]; }
    // What was lost that the module does not count: characters written as
    // the placeholder, illegal sequences dropped or replaced.
    uint64_t uncounted_lost() const;
    // "N characters not in T" and a line for each kind that occurred.
    std::string summary(uint64_t non_identical) const;

  private:
    void add(problem_kind kind, const std::string &what, const std::string &written);
    // Counts kind when no line is written, so that the line's words (a
    // character's name among them) need not be made; false otherwise.
    bool counted_alone(problem_kind kind);
    // Makes the character at offset the one reported; `columns` is how
    // many it takes.
    void move_to(uint64_t offset, uint64_t columns);
    void classify_to_big5plus(std::span<const char> bytes, bool decoded, uint64_t count,
                              std::span<const char> written);
    void classify_from_big5plus(std::span<const char> bytes, std::span<const char> written);

    FILE *lines_;
    module_source reads_;
    module_source writes_;
    std::string target_name_;
    std::string file_name_;
    text_position at_;    // of the character being reported
    text_position next_;  // of the character after it
    std::array<uint64_t, PROBLEM_KINDS> counts_{};
};

// Whether text the module reads may hold a character it does not count but
// the report does: one written as the placeholder F9FE, or U+FEFF, which it
// drops (false only when it holds none). Only toward BIG5+.
bool may_hold_uncounted(module_source source, std::span<const char> text);
// Where the first such character of text, which starts at a character,
// starts; text.size() when there is none.
size_t first_uncounted(module_source source, std::span<const char> text);
// Of whole UCS-2BE units: the bytes before the first the module takes as
// illegal input, and whether a placeholder or U+FEFF is among them, as
// may_hold_uncounted would tell, found in one pass.
struct ucs2_scan {
    size_t before_illegal;
    bool holds_uncounted;
};
ucs2_scan scan_ucs2be(std::span<const char> text);
// How many characters of text the module writes as the placeholder F9FE.
uint64_t placeholder_count(module_source source, std::span<const char> text);

// The character's Unicode name, "<unnamed>" where Unicode gives none.
std::string unicode_name(uint32_t code_point);

}  // namespace big5pconv

#endif  // CONVERTER_PROBLEM_REPORT_H
