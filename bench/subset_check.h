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

}  // namespace bench

#endif  // BENCH_SUBSET_CHECK_H
