// What the module itself writes for an input: the reference every glibc
// conversion through the adapter is compared with.
#ifndef TESTS_GCONV_MODULE_REFERENCE_H
#define TESTS_GCONV_MODULE_REFERENCE_H

#include <stddef.h>

#include <string>
#include <string_view>

namespace gconv_test {

struct conversion {
    std::string output;
    size_t result;  // the conversion call's result
    int error;      // errno after it
    size_t consumed;
};

// ucs2be converted by the module at module_path, loaded as a framework loads
// it, in one call with ample output room, then flushed. Throws
// std::runtime_error when the module cannot be loaded or the room runs out.
conversion convert_with_module(const std::string &module_path, int behaviour,
                               std::string_view ucs2be);

// Offset and bytes around the first difference, or "" when a and b are equal.
std::string first_difference(std::string_view a, std::string_view b);

}  // namespace gconv_test

#endif  // TESTS_GCONV_MODULE_REFERENCE_H
