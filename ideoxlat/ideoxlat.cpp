// The transliteration library's one entry point. A run of several values is
// transliterated value by value; values without a form of their own stay as
// they are, and the run counts as transliterated when any value changed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "generic_iconv/translit.h"
#include "ideoxlat/ideoxlat_tab.h"

namespace {

constexpr size_t UCS4_SIZE = sizeof(uint32_t);
constexpr uint32_t LAST_BMP = 0xFFFF;

const ideoxlat_entry *find_entry(uint32_t value) {
    if (value > LAST_BMP) {
        return nullptr;
    }
    const ideoxlat_entry *end = ideoxlat_tab + ideoxlat_tab_len;
    const ideoxlat_entry *found =
        std::lower_bound(ideoxlat_tab, end, value,
                         [](const ideoxlat_entry &e, uint32_t key) { return e.code < key; });
    return found != end && found->code == value ? found : nullptr;
}

// How many values a run's forms take together, and whether any value of the
// run has a form. Counting stops past the buffer's capacity.
struct run_form {
    size_t values;
    bool changed;
};

run_form measure(const uint32_t *run, size_t count) {
    run_form f{0, false};
    for (size_t i = 0; i < count && f.values <= TRANSLIT_BUF_CHARS; ++i) {
        const ideoxlat_entry *e = find_entry(run[i]);
        f.values += e != nullptr ? e->length : 1;
        f.changed = f.changed || e != nullptr;
    }
    return f;
}

void write_forms(uint32_t *out, const uint32_t *run, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ideoxlat_entry *e = find_entry(run[i]);
        if (e == nullptr) {
            *out++ = run[i];
        } else {
            memcpy(out, ideoxlat_pool + e->offset, e->length * UCS4_SIZE);
            out += e->length;
        }
    }
}

bool is_run(const uint32_t *ucs4, size_t ucs4_len) {
    return ucs4 != nullptr && ucs4_len != 0 && ucs4_len % UCS4_SIZE == 0;
}

}  // namespace

// Answers 0, writing nothing, for a run that is empty, not whole values,
// without any value that has a simpler form, or whose forms together exceed
// the buffer.
extern "C" __attribute__((visibility("default"))) int transliterate(uint32_t *out, size_t *out_len,
                                                                    const uint32_t *ucs4,
                                                                    size_t ucs4_len) {
    if (out == nullptr || out_len == nullptr || !is_run(ucs4, ucs4_len)) {
        return 0;
    }
    const size_t count = ucs4_len / UCS4_SIZE;
    const run_form f = measure(ucs4, count);
    if (!f.changed || f.values > TRANSLIT_BUF_CHARS) {
        return 0;
    }
    write_forms(out, ucs4, count);
    *out_len = f.values * UCS4_SIZE;
    return 1;
}

// The engine calls the function through this type.
static_assert(std::is_same_v<decltype(&transliterate), translit_fn_t>);
