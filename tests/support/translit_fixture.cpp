// The test transliteration library: answers from the table of
// translit_fixture.h and counts its calls.
#include "tests/support/translit_fixture.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> calls{0};

}  // namespace

extern "C" {

int transliterate(uint32_t *out, size_t *out_len, const uint32_t *ucs4, size_t ucs4_len) {
    calls.fetch_add(1, std::memory_order_relaxed);
    if (ucs4_len < sizeof(uint32_t)) {
        return 0;
    }
    const translit_fixture::behaviour *b = translit_fixture::find_behaviour(ucs4[0]);
    if (b == nullptr || b->result == 0) {
        return 0;
    }
    std::copy_n(b->buffer.begin(), b->written, out);
    *out_len = b->stored_len;
    return b->result;
}

int translit_fixture_calls(void) {
    return calls.load(std::memory_order_relaxed);
}

void translit_fixture_reset_calls(void) {
    calls.store(0, std::memory_order_relaxed);
}

}  // extern "C"
