// What a run converts with: which module of the family, and the iconv(3)
// conversions from or to UTF-8 that put other encodings on its far side.
#ifndef CONVERTER_CONVERSION_PLAN_H
#define CONVERTER_CONVERSION_PLAN_H

#include <string>

#include "converter/character_boundaries.h"
#include "converter/options.h"
#include "generic_iconv/output_bound.h"

namespace big5pconv {

// Input that iconv(3) cannot decode, handled as the module handles its own.
enum class illegal_handling { stop, discard, replace, hex };
// --missing's choices ("missing character" is the user's word for a
// non-identical one); stop: the module replaces them, and the converter
// stops at the first.
enum class missing_handling { replace, discard, hex, translit, stop };

struct conversion_plan {
    std::string module_file;  // FROM%TO.so
    output_bound bound;       // of that module
    module_source module_reads = module_source::utf8;
    module_source module_writes = module_source::big5plus;
    unsigned module_behaviour = 0;
    std::string decode_from;  // non-empty: the input is decoded from it to UTF-8 first
    std::string encode_to;    // non-empty: the module's UTF-8 is encoded into it
    std::string target_name;  // the output's encoding, as messages name it
    illegal_handling illegal = illegal_handling::stop;
    missing_handling missing = missing_handling::replace;

    // Whether what is written for a non-identical character loses it.
    bool non_identical_loses() const { return missing != missing_handling::hex; }
};

// What the behaviour word's bits choose, the first that applies as the
// module takes them; missing_handling::stop is no bit.
illegal_handling illegal_handling_of(unsigned behaviour);
missing_handling missing_handling_of(unsigned behaviour);

// Throws failure when neither side or both are BIG5+, usage_failure for
// options that cannot apply to the conversion.
conversion_plan plan_conversion(const options &opts);

}  // namespace big5pconv

#endif  // CONVERTER_CONVERSION_PLAN_H
