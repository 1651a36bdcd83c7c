/*
 * Converts BIG5+ bytes to 4-byte characters in rounds. The module fills a stack buffer with
 * two-byte units, widen expands them into the caller's output, and the module's errno then decides
 * whether to go on, skip or end. The caller's pointers are written back once, after the loop,
 * whatever the status.
 */
#include "gconv/decode_step.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

namespace {

constexpr size_t INTERNAL_CHAR_BYTES = 4;
constexpr size_t STAGE_UNITS = 4096;

// Joins each big-endian pair into a host-order value, so 4E 00 becomes 0x4E00; memcpy because out
// need not be aligned.
void widen(const unsigned char *ucs2be, size_t len, unsigned char *out) {
    for (size_t i = 0; i < len; i += UCS2_UNIT_BYTES) {
        uint32_t value = static_cast<uint32_t>(ucs2be[i] << 8 | ucs2be[i + 1]);
        memcpy(out, &value, sizeof value);
        out += INTERNAL_CHAR_BYTES;
    }
}

// The bytes //IGNORE skips at illegal input: the unit the module takes, so
// that an ASCII byte after a broken lead byte is kept.
size_t illegal_unit_bytes(const unsigned char *in, const unsigned char *inend) {
    return big5p_illegal_unit_bytes(in, static_cast<size_t>(inend - in));
}

}  // namespace

int decode_to_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                       const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                       size_t *irreversible) {
    if (irreversible == nullptr) {
        how = conventions{false, false};
    }
    const unsigned char *in = *inptrp;
    unsigned char *out = *outptrp;
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    std::array<unsigned char, STAGE_UNITS * UCS2_UNIT_BYTES> stage;
    while (in != inend) {
        // Rounds down to whole characters: 10 bytes left give 2, and 3 bytes give none, which ends
        // the call as full.
        size_t room_units = static_cast<size_t>(outend - out) / INTERNAL_CHAR_BYTES;
        if (room_units == 0) {
            status = __GCONV_FULL_OUTPUT;
            break;
        }
        size_t stage_units = std::min(room_units, STAGE_UNITS);
        module_result r = cd.convert(0, in, static_cast<size_t>(inend - in), stage.data(),
                                     stage_units * UCS2_UNIT_BYTES);
        widen(stage.data(), r.produced, out);
        in += r.consumed;
        out += r.produced / UCS2_UNIT_BYTES * INTERNAL_CHAR_BYTES;
        if (irreversible != nullptr) {
            *irreversible += r.count;
        }
        // E2BIG from a stage smaller than the room means only the stage filled up: with room for
        // 10000 characters, the first 4096 are flushed and the loop goes on.
        if (r.error == 0 || (r.error == E2BIG && stage_units < room_units)) {
            continue;
        }
        if (r.error == EILSEQ && how.ignore) {
            skipped = true;
            in += illegal_unit_bytes(in, inend);
            continue;
        }
        status = status_for_errno(r.error);
        break;
    }
    // Only a call that used up its input reports the skip; full output or incomplete input keeps
    // its own status.
    if (status == __GCONV_EMPTY_INPUT && skipped) {
        status = __GCONV_ILLEGAL_INPUT;
    }
    *inptrp = in;
    *outptrp = out;
    return status;
}

}  // namespace gconv_adapter
