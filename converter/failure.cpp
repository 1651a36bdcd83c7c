/*
 * Turns an errno value into the system's text for it.
 */
#include "converter/failure.h"

#include <string.h>

namespace big5pconv {

std::string describe_errno(int error) {
    return strerror(error);
}

}  // namespace big5pconv
