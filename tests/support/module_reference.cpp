/*
 * Runs a module over a whole input in one conversion call and, unless told to stop after a
 * failure, a flush into the same buffer. The result keeps the output and errors of both calls and
 * how much input was taken. first_difference describes where two such outputs part.
 */
#include "tests/support/module_reference.h"

#include <errno.h>

#include <algorithm>
#include <stdexcept>

namespace icv_test {

namespace {

// Far beyond the longest output of a unit (a transliteration of 32 values).
constexpr size_t AMPLE_OUTPUT_PER_BYTE = 64;
constexpr size_t AMPLE_OUTPUT_SLACK = 64;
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

module_run convert_with_module(const icv::module &module, int behaviour, std::string_view ucs2be,
                               after_stop then) {
    icv::descriptor cd = module.open(behaviour);
    // The slack leaves room for the flush even on empty input; 2 bytes of input get 2 * 64 + 64 =
    // 192.
    std::string room(ucs2be.size() * AMPLE_OUTPUT_PER_BYTE + AMPLE_OUTPUT_SLACK, '\0');
    const char *in = ucs2be.data();
    size_t in_left = ucs2be.size();
    char *out = room.data();
    size_t out_left = room.size();
    icv::call_result converted = cd.convert(in, in_left, out, out_left);
    // Running out would be a limit of this buffer, not the module's answer, so it must not pass as
    // a reference.
    if (converted.failed() && converted.error == E2BIG) {
        throw std::runtime_error("the reference conversion ran out of room");
    }
    module_run run;
    if (!converted.failed() || then == after_stop::flush) {
        icv::call_result flushed = cd.flush(out, out_left);
        run.flush_error = flushed.failed() ? flushed.error : 0;
    }
    // out_left now reflects both calls, so the cut must come after the flush.
    room.resize(room.size() - out_left);

    run.output = std::move(room);
    run.result = converted.value;
    run.error = converted.failed() ? converted.error : 0;
    run.consumed = ucs2be.size() - in_left;
    run.input_bytes = ucs2be.size();
    return run;
}

module_run convert_with_module(const std::string &module_path, int behaviour,
                               std::string_view ucs2be, after_stop then) {
    return convert_with_module(icv::module(module_path), behaviour, ucs2be, then);
}

std::string first_difference(std::string_view a, std::string_view b) {
    // Stops at the end of the shorter view, so "ab" and "abc" differ at byte 2.
    auto [a_at, b_at] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (a_at == a.end() && b_at == b.end()) {
        return "";
    }
    size_t offset = static_cast<size_t>(a_at - a.begin());
    // A difference at byte 20 shows bytes 12 to 27. from is never beyond either size, so substr
    // cannot throw.
    size_t from = offset > CONTEXT_BYTES ? offset - CONTEXT_BYTES : 0;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(offset) + ": " +
           hex_bytes(a.substr(from, 2 * CONTEXT_BYTES)) + "| " +
           hex_bytes(b.substr(from, 2 * CONTEXT_BYTES));
}

}  // namespace icv_test
