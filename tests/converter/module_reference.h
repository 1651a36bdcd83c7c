// What the module itself makes of an input: one conversion call with ample
// room, then a flush, through the loader.
#ifndef TESTS_CONVERTER_MODULE_REFERENCE_H
#define TESTS_CONVERTER_MODULE_REFERENCE_H

#include <stddef.h>

#include <string>

namespace converter_test {

struct module_run {
    std::string output;
    int error = 0;          // errno of a stopped call, 0 when all converted
    size_t stopped_at = 0;  // input bytes consumed before the stop
    size_t non_identical = 0;
};

module_run convert_with_module(const std::string &module_path, unsigned behaviour,
                               const std::string &units);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_MODULE_REFERENCE_H
