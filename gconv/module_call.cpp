/*
 * Runs one module call on the borrowed descriptor and turns the moved pointers and errno into byte
 * counts and an error.
 */
#include "gconv/module_call.h"

#include <errno.h>

namespace gconv_adapter {

module_result borrowed_descriptor::convert(int behaviour, const unsigned char *in, size_t in_len,
                                           unsigned char *out, size_t out_len,
                                           bool stop_before_non_id) {
    const icv_entry_points &entries = module_.binding.entries;
    entries.iconvctl(cd_, CTL_SET_BEHAVIOR, &behaviour);
    int stops = stop_before_non_id ? 1 : 0;
    entries.iconvctl(cd_, CTL_SET_STOP_BEFORE_NON_ID, &stops);
    char *in_ptr = const_cast<char *>(reinterpret_cast<const char *>(in));
    size_t in_left = in_len;
    char *out_ptr = reinterpret_cast<char *>(out);
    size_t out_left = out_len;
    size_t count = entries.iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
    // errno is read only on failure, since a successful call may leave an old value there.
    // Progress before a failure still counts: 10 bytes given and 4 left make 6 consumed.
    int error = count == ICV_FAILED ? errno : 0;
    return module_result{in_len - in_left, out_len - out_left, count == ICV_FAILED ? 0 : count,
                         error};
}

}  // namespace gconv_adapter
