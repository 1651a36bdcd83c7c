#include "converter/module_location.h"

#include <filesystem>
#include <system_error>

#include "converter/failure.h"
#include "converter/messages.h"

#ifndef BIG5PCONV_MODULE_DIR_FROM_BIN
#error "BIG5PCONV_MODULE_DIR_FROM_BIN: the modules' folder relative to the program's folder"
#endif

namespace big5pconv {

// The build tree and the installed tree both keep the modules at the same
// place relative to the program.
std::string module_beside_program(const std::string &module_file) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw failure(
            format_message(_("cannot find where the program is: %s"), error.message().c_str()));
    }
    return (program.parent_path() / BIG5PCONV_MODULE_DIR_FROM_BIN / module_file)
        .lexically_normal()
        .string();
}

}  // namespace big5pconv
