// Whether the module writes what glibc's BIG5 writes, on the characters of a
// text that both map: the benchmarks then compare converters doing the same
// work.
#ifndef BENCH_SUBSET_CHECK_H
#define BENCH_SUBSET_CHECK_H

#include <string>

#include "bench/converters.h"

namespace bench {

// Prints what it compared, and each character whose bytes differ.
bool module_matches_glibc(const std::string &module_path, const input_text &text);

// Whether a module writes from its text exactly what another module writes
// from the same characters in its own encoding.
bool module_matches_module(const std::string &module_path, const input_text &text,
                           const std::string &other_path, const input_text &other_text);

// The characters of a UCS-2BE text, in order, that the module (UCS-2BE to
// BIG5+) and glibc's BIG5 both map, to the same bytes.
std::u16string pure_big5_subset(const std::string &module_path, const input_text &text);

// glibc's iconv(3) of bytes, "?" for what to_code lacks.
std::string glibc_conversion(const char *from_code, const char *to_code, const std::string &bytes);

// glibc's BIG5 of the characters of a subset.
std::string glibc_big5_of(const std::u16string &subset);

// The rest of the family.
struct family_paths {
    std::string utf8_big5p;
    std::string big5p_utf8;
    std::string big5p_ucs2be;
};

// Whether UTF-8%BIG5+ writes glibc's BIG5 of the subset from its UTF-8, and
// BIG5+%UTF-8 and BIG5+%UCS-2BE read that BIG5 back as glibc does. Prints
// what it compared and where outputs part.
bool family_matches_glibc(const family_paths &paths, const std::u16string &subset);

}  // namespace bench

#endif  // BENCH_SUBSET_CHECK_H
