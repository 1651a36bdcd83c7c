// What the module itself makes of an input, driven directly as a framework
// drives it: one conversion call with ample room, then a flush. The
// reference the converter, the gconv adapter and the transliteration tests
// are compared with.
#ifndef TESTS_SUPPORT_MODULE_REFERENCE_H
#define TESTS_SUPPORT_MODULE_REFERENCE_H

#include <stddef.h>

#include <string>
#include <string_view>

#include "loader/icv_loader.h"

namespace icv_test {

struct module_run {
    std::string output;   // of the conversion call and the flush
    size_t result = 0;    // the conversion call's result: the non-identical count, or failure
    int error = 0;        // errno of a failed conversion call, else 0
    int flush_error = 0;  // errno of a failed flush, else 0
    size_t consumed = 0;  // input bytes the conversion call took
    size_t input_bytes = 0;

    bool failed() const { return result == ICV_FAILED; }
    // Whether all input converted without a stop.
    bool complete() const { return !failed() && consumed == input_bytes; }
    // errno of whichever call stopped first, 0 when neither did.
    int first_error() const { return failed() ? error : flush_error; }
};

// Whether the flush follows a conversion call that stopped: glibc's iconv
// flushes whatever happened, big5pconv stops at once.
enum class after_stop { flush, no_flush };

// ucs2be converted by the module at module_path, loaded as a framework
// loads it. Throws std::runtime_error when the module cannot be loaded or
// the ample room runs out.
module_run convert_with_module(const std::string &module_path, int behaviour,
                               std::string_view ucs2be, after_stop then = after_stop::flush);
module_run convert_with_module(const icv::module &module, int behaviour, std::string_view ucs2be,
                               after_stop then = after_stop::flush);

// Offset and bytes around the first difference, or "" when a and b are equal.
std::string first_difference(std::string_view a, std::string_view b);

}  // namespace icv_test

#endif  // TESTS_SUPPORT_MODULE_REFERENCE_H
