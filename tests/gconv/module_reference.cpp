/*
 * Turns one UCS-2BE text into a reference record by sending it through a converter module in a
 * single call, then flushing. The record keeps the bytes written, the call's result, its error and
 * the input consumed, so a test can compare another conversion of the same text. For output that
 * does not match, a helper describes where two byte strings part.
 */
#include "tests/gconv/module_reference.h"

#include <errno.h>

#include <algorithm>
#include <stdexcept>

#include "loader/icv_loader.h"

namespace gconv_test {

namespace {

// More than any handling the tests select writes per two input bytes.
constexpr size_t ROOM_PER_INPUT_BYTE = 4;
constexpr size_t ROOM_SLACK = 64;
constexpr size_t CONTEXT_BYTES = 8;

std::string hex_bytes(std::string_view bytes) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 0xF];
        hex += ' ';
    }
    return hex;
}

}  // namespace

conversion convert_with_module(const std::string &module_path, int behaviour,
                               std::string_view ucs2be) {
    icv::module module(module_path);
    icv::descriptor cd = module.open(behaviour);
    // 10 input bytes get 10 * 4 + 64 = 104 bytes; the slack leaves room for empty input and for
    // the flush.
    std::string room(ucs2be.size() * ROOM_PER_INPUT_BYTE + ROOM_SLACK, '\0');
    const char *in = ucs2be.data();
    size_t in_left = ucs2be.size();
    char *out = room.data();
    size_t out_left = room.size();
    icv::call_result call = cd.convert(in, in_left, out, out_left);
    // Other failures are returned to the caller in the record, as they are part of the reference.
    if (call.failed() && call.error == E2BIG) {
        throw std::runtime_error("the reference conversion ran out of room");
    }
    cd.flush(out, out_left);
    room.resize(room.size() - out_left);
    return conversion{room, call.value, call.error, ucs2be.size() - in_left};
}

std::string first_difference(std::string_view a, std::string_view b) {
    auto [a_at, b_at] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (a_at == a.end() && b_at == b.end()) {
        return "";
    }
    size_t offset = static_cast<size_t>(a_at - a.begin());
    // A difference at byte 20 shows bytes 12 to 27; at byte 3, bytes 0 to 15.
    size_t from = offset > CONTEXT_BYTES ? offset - CONTEXT_BYTES : 0;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(offset) + ": " +
           hex_bytes(a.substr(from, 2 * CONTEXT_BYTES)) + "| " +
           hex_bytes(b.substr(from, 2 * CONTEXT_BYTES));
}

}  // namespace gconv_test
