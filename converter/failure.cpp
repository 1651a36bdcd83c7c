/*
 * Builds translated message text: a stop as a failure returned for the caller to throw, an errno
 * through strerror.
 */
#include "converter/failure.h"

#include <string.h>

namespace big5pconv {

failure illegal_input_at(uint64_t position) {
    return failure(format_message(_("illegal input sequence at position %llu"),
                                  static_cast<unsigned long long>(position)));
}

std::string describe_errno(int error) {
    return strerror(error);
}

}  // namespace big5pconv
