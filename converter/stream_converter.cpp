#include "converter/stream_converter.h"

#include <errno.h>

#include <algorithm>
#include <string>

#include "converter/failure.h"
#include "modules/UCS-2BE%BIG5+.h"

namespace big5pconv {

namespace {

static_assert(UNIT_BYTES == UCS2BE_BIG5P_OUTPUT_BOUND.input_unit_bytes);

// Room for every unit's longest output, and for the characters of a possible
// escape the module held from the previous call, written as they are when
// the escape does not complete: no call stops for room.
size_t output_capacity(size_t max_input_bytes) {
    size_t units = max_input_bytes / UNIT_BYTES + 1;
    return units * UCS2BE_BIG5P_OUTPUT_BOUND.per_char + UCS2BE_BIG5P_OUTPUT_BOUND.held;
}

}  // namespace

stream_converter::stream_converter(icv::descriptor &cd, output_file &out, size_t max_input_bytes)
    : cd_(cd), out_(out), output_(output_capacity(max_input_bytes)) {}

void stream_converter::write_output(const char *end) {
    out_.write({output_.data(), static_cast<size_t>(end - output_.data())});
}

void stream_converter::convert(std::span<const char> input, const input_positions &where) {
    const char *in = input.data();
    size_t in_left = input.size();
    while (in_left > 0) {
        char *out = output_.data();
        size_t out_left = output_.size();
        const char *call_start = in;
        icv::call_result result = cd_.convert(in, in_left, out, out_left);
        write_output(out);
        if (!result.failed()) {
            non_identical_ += result.value;
            continue;
        }
        size_t stopped_at = static_cast<size_t>(in - input.data());
        switch (result.error) {
            case EILSEQ:
                finish_file();
                throw failure("illegal input sequence at position " +
                              std::to_string(where.of_byte(stopped_at)));
            case EINVAL:
                // The module may hold characters of a possible escape.
                finish_file();
                throw failure(INCOMPLETE_INPUT_MESSAGE);
            case E2BIG:
                // Ruled out by the buffer's size; go on only while it moves.
                if (in != call_start || out != output_.data()) {
                    continue;
                }
                [[fallthrough]];
            default:
                throw failure("the module stopped: " + describe_errno(result.error));
        }
    }
}

void stream_converter::finish_file() {
    char *out = output_.data();
    size_t out_left = output_.size();
    icv::call_result result = cd_.flush(out, out_left);
    write_output(out);
    if (result.failed()) {
        throw failure("the module could not flush: " + describe_errno(result.error));
    }
}

}  // namespace big5pconv
