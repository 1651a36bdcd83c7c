// Where the converter finds the family's modules.
#ifndef CONVERTER_MODULE_LOCATION_H
#define CONVERTER_MODULE_LOCATION_H

#include <string>

namespace big5pconv {

// The module file (FROM%TO.so) in the modules' folder beside the program's.
// Throws failure when the program cannot tell where it is.
std::string module_beside_program(const std::string &module_file);

}  // namespace big5pconv

#endif  // CONVERTER_MODULE_LOCATION_H
