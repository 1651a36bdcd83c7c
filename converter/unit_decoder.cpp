#include "converter/unit_decoder.h"

#include <errno.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "converter/failure.h"

namespace big5pconv {

namespace {

constexpr const char DECODED_ENCODING[] = "UTF-32BE";
constexpr size_t CODE_POINT_BYTES = 4;

// Enough for one character in every encoding glibc knows; a longer one
// (behind a long shift sequence) widens the window.
constexpr size_t FIRST_WINDOW = 16;

iconv_t open_decoder(const std::string &from_code) {
    iconv_t cd = iconv_open(DECODED_ENCODING, from_code.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw failure(errno == EINVAL
                          ? "conversion from '" + from_code + "' is not supported"
                          : "cannot convert from '" + from_code + "': " + describe_errno(errno));
    }
    return cd;
}

uint32_t code_point_at(const char *bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}

// U+FEFF in either byte order of two- and four-byte units.
bool spells_byte_order_mark(std::string_view bytes) {
    using namespace std::string_view_literals;
    constexpr std::string_view MARKS[] = {"\xFE\xFF"sv, "\xFF\xFE"sv, "\0\0\xFE\xFF"sv,
                                          "\xFF\xFE\0\0"sv};
    return std::find(std::begin(MARKS), std::end(MARKS), bytes) != std::end(MARKS);
}

uint32_t unit_for(uint32_t code_point) {
    return code_point <= 0xFFFF ? code_point : ILLEGAL_UNIT;
}

}  // namespace

unit_decoder::unit_decoder(const std::string &from_code) : cd_(open_decoder(from_code)) {}

unit_decoder::~unit_decoder() {
    iconv_close(cd_);
}

// With no output room glibc takes a byte-order mark, which iconv(1) counts
// in no character's position, and stops before the first character; when
// the data holds no whole character it may take shift sequences too, which
// count with the character after them. Too few bytes to tell leave the
// question for the next chunk.
size_t unit_decoder::skip_leading_mark(std::span<const char> data, uint64_t offset) {
    size_t window = std::min(FIRST_WINDOW, data.size());
    char *in = const_cast<char *>(data.data());
    size_t in_left = window;
    char *out = decoded_.data();
    size_t out_left = 0;
    errno = 0;
    iconv(cd_, &in, &in_left, &out, &out_left);
    size_t consumed = window - in_left;
    at_file_start_ = consumed == 0 && errno == EINVAL;
    if (consumed > 0 && !spells_byte_order_mark({data.data(), consumed})) {
        pending_start_ = offset;
    }
    return consumed;
}

// Output room for one code point makes glibc stop after one character; a
// character that decodes to several gets more room, and one cut off by the
// window a wider window. A window holding one character and shift sequences
// after it lets glibc take those too, as nothing is left to fill the room;
// where the data ends within the first window (at a chunk's end) the window
// grows a byte at a time, so that it ends where the character does.
unit_decoder::one_character unit_decoder::decode_one(std::span<const char> data) {
    bool near_end = data.size() <= FIRST_WINDOW;
    size_t window = near_end ? 1 : FIRST_WINDOW;
    size_t room = 1;
    for (;;) {
        char *in = const_cast<char *>(data.data());
        size_t in_left = window;
        char *out = decoded_.data();
        size_t out_left = room * CODE_POINT_BYTES;
        errno = 0;
        iconv(cd_, &in, &in_left, &out, &out_left);
        int error = errno;
        size_t consumed = window - in_left;
        size_t produced = static_cast<size_t>(out - decoded_.data()) / CODE_POINT_BYTES;
        if (consumed > 0 || produced > 0) {
            return {one_character::outcome::decoded, consumed, produced};
        }
        if (error == E2BIG && room < MAX_UNITS_PER_CHARACTER) {
            room *= 2;
        } else if (error == EINVAL && window < data.size()) {
            window = near_end ? window + 1 : std::min(window * 2, data.size());
        } else if (error == EINVAL) {
            return {one_character::outcome::cut_off, 0, 0};
        } else {
            return {one_character::outcome::invalid, 0, 0};
        }
    }
}

void unit_decoder::add_code_points(size_t count, uint64_t offset, unit_batch &batch) const {
    for (size_t i = 0; i < count; ++i) {
        batch.add(unit_for(code_point_at(decoded_.data() + i * CODE_POINT_BYTES)), offset);
    }
}

unit_decoder::progress unit_decoder::decode(std::span<const char> data, uint64_t offset,
                                            unit_batch &batch) {
    size_t position = 0;
    if (at_file_start_) {
        position = skip_leading_mark(data, offset);
    }
    while (position < data.size() && batch.has_room_for(MAX_UNITS_PER_CHARACTER)) {
        one_character character = decode_one(data.subspan(position));
        switch (character.what) {
            case one_character::outcome::cut_off:
                return {position, true};
            case one_character::outcome::invalid:
                // One illegal unit per undecodable byte, then decoding resumes.
                batch.add(ILLEGAL_UNIT, offset + position);
                pending_start_.reset();
                position += 1;
                break;
            case one_character::outcome::decoded:
                if (character.code_points == 0) {
                    pending_start_ = pending_start_.value_or(offset + position);
                } else {
                    add_code_points(character.code_points,
                                    pending_start_.value_or(offset + position), batch);
                    pending_start_.reset();
                }
                position += character.consumed;
                break;
        }
    }
    return {position, false};
}

void unit_decoder::finish(uint64_t offset, unit_batch &batch) {
    char *out = decoded_.data();
    size_t out_left = decoded_.size();
    iconv(cd_, nullptr, nullptr, &out, &out_left);
    add_code_points(static_cast<size_t>(out - decoded_.data()) / CODE_POINT_BYTES, offset, batch);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    at_file_start_ = true;
    pending_start_.reset();
}

}  // namespace big5pconv
