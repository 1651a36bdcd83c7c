// The limit loops of UCS-2BE to BIG5+: what the conversion could cost with
// nothing but the mapping. Each reads the module's exported table into a
// 64K-entry index of stored bytes ("?" for a non-identical unit) and converts
// with no error handling, no state and no per-call contract: the tightest
// scalar loop, the same with 16-unit SSE2 ASCII copies, and memcpy of the
// input. The same three for BIG5+ to UTF-8 and to UCS-2BE.
#ifndef BENCH_LIMIT_LOOPS_H
#define BENCH_LIMIT_LOOPS_H

#include <memory>
#include <string>

#include "bench/converters.h"

namespace bench {

enum class limit_kind { scalar, sse2_ascii, memcpy_input };

// Throws std::runtime_error when the module or its table cannot be found.
std::unique_ptr<converter> ucs2be_big5p_limit_loop(const std::string &module_path, limit_kind kind);
// The same loops from UTF-8, the table read from UCS-2BE%BIG5+ at module_path.
std::unique_ptr<converter> utf8_big5p_limit_loop(const std::string &module_path, limit_kind kind);

// The same for BIG5 to UTF-8 or UCS-2BE (target UTF8 or UCS2BE of
// converters.h): a 64K-entry index of the target's stored bytes, built from
// the BIG5+ to Unicode table the modules read, indexed by a byte below 0x80
// alone or a byte from 0x80 up with the next.
std::unique_ptr<converter> big5p_source_limit_loop(const std::string &target, limit_kind kind);

}  // namespace bench

#endif  // BENCH_LIMIT_LOOPS_H
