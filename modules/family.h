// The family's modules as data, one row a pair of modules/pairs.txt (through
// the generated modules/family_pairs.h): what the converter, the gconv
// adapter and the Python codec choose and size their modules by.
#ifndef MODULES_FAMILY_H
#define MODULES_FAMILY_H

#include "generic_iconv/output_bound.h"
#include "modules/family_pairs.h"

namespace icv_family {

// The codecs a module reads or writes, of modules/codecs.txt.
#define ICV_FAMILY_CODEC_ENUMERATOR(name) name,
enum class codec { ICV_FAMILY_CODECS(ICV_FAMILY_CODEC_ENUMERATOR) };
#undef ICV_FAMILY_CODEC_ENUMERATOR

struct module_pair {
    const char *name;  // the row's identifier, as its targets have it
    const char *from;  // the encodings' names, as the module's file has them
    const char *to;
    const char *file;  // FROM%TO.so
    codec reads;
    codec writes;
    output_bound bound;
    const char *exports;  // the version script in modules/
};

// <pair>_pair for each pair, and PAIRS, all of them.
#define ICV_FAMILY_PAIR_CONSTANT(pair, from, to, file, reads, writes, bound, exports)  \
    inline constexpr module_pair pair##_pair{#pair,        from,          to,    file, \
                                             codec::reads, codec::writes, bound, exports};
#define ICV_FAMILY_PAIR_ENTRY(pair, from, to, file, reads, writes, bound, exports) pair##_pair,
ICV_FAMILY_PAIRS(ICV_FAMILY_PAIR_CONSTANT)
inline constexpr module_pair PAIRS[] = {ICV_FAMILY_PAIRS(ICV_FAMILY_PAIR_ENTRY)};
#undef ICV_FAMILY_PAIR_ENTRY
#undef ICV_FAMILY_PAIR_CONSTANT

// The module that reads `reads` and writes `writes`; null when the family
// has none.
constexpr const module_pair *pair_between(codec reads, codec writes) {
    for (const module_pair &pair : PAIRS) {
        if (pair.reads == reads && pair.writes == writes) {
            return &pair;
        }
    }
    return nullptr;
}

}  // namespace icv_family

#endif  // MODULES_FAMILY_H
