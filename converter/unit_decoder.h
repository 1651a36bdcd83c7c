// Decodes any encoding glibc's iconv reads into UCS-2BE units, one character
// per iconv call, so that every unit knows its character's offset in the input.
#ifndef CONVERTER_UNIT_DECODER_H
#define CONVERTER_UNIT_DECODER_H

#include <iconv.h>
#include <stdint.h>

#include <array>
#include <optional>
#include <span>
#include <string>

#include "converter/units.h"

namespace big5pconv {

// The most code points one input character decodes to (a few legacy
// encodings map one character to a base letter plus combining marks).
constexpr size_t MAX_UNITS_PER_CHARACTER = 16;

class unit_decoder {
  public:
    // Throws failure when glibc cannot read the encoding.
    explicit unit_decoder(const std::string &from_code);
    unit_decoder(const unit_decoder &) = delete;
    unit_decoder &operator=(const unit_decoder &) = delete;
    ~unit_decoder();

    struct progress {
        size_t consumed;  // bytes of data decoded
        bool cut_off;     // data ends inside a character
    };

    // Decodes data, which starts at input offset `offset`, into batch until
    // the data or the batch's room runs out or the data ends inside a character.
    progress decode(std::span<const char> data, uint64_t offset, unit_batch &batch);
    // Adds what the decoder still holds at the end of a file, then resets it.
    // The batch needs room for MAX_UNITS_PER_CHARACTER.
    void finish(uint64_t offset, unit_batch &batch);

  private:
    struct one_character {
        enum class outcome { decoded, invalid, cut_off } what;
        size_t consumed;
        size_t code_points;
    };

    size_t skip_leading_mark(std::span<const char> data, uint64_t offset);
    one_character decode_one(std::span<const char> data);
    void add_code_points(size_t count, uint64_t offset, unit_batch &batch) const;

    iconv_t cd_;
    // Until glibc has looked at the file's first bytes for a byte-order mark.
    bool at_file_start_ = true;
    // Where bytes glibc took without a character (shift sequences) began,
    // while no character has followed them: iconv(1) counts them with it.
    std::optional<uint64_t> pending_start_;
    std::array<char, MAX_UNITS_PER_CHARACTER * 4> decoded_;  // UTF-32BE
};

}  // namespace big5pconv

#endif  // CONVERTER_UNIT_DECODER_H
