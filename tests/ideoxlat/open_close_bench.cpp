// What a descriptor's open and close cost with the transliteration library
// pinned (-z nodelete), unloaded at every close, and absent; and what a
// one-shot string conversion costs, which opens and closes one each time
// (and never transliterates: it masks that bit off).
//     ideoxlat_open_close_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "generic_iconv/iconv_common_impl.h"
#include "loader/icv_loader.h"

namespace {

struct variant {
    const char *what;
    const char *module_path;
};

constexpr variant VARIANTS[] = {
    {"library pinned (-z nodelete)", MODULE_IDEOXLAT_PATH},
    {"library unloaded at close", MODULE_IDEOXLAT_UNPINNED_PATH},
    {"no library", ICV_MODULE_ABSENT_PATH},
};

using clock_type = std::chrono::steady_clock;

template <typename Step>
double microseconds_per_round(int rounds, Step &&step) {
    step();  // the first round loads what later rounds may find loaded
    const clock_type::time_point start = clock_type::now();
    for (int i = 0; i < rounds; ++i) {
        step();
    }
    const std::chrono::duration<double, std::micro> spent = clock_type::now() - start;
    return spent.count() / rounds;
}

double open_close(const icv::module &m, int rounds) {
    return microseconds_per_round(rounds, [&] { icv::descriptor d = m.open(BEH_NON_ID_TRANSLIT); });
}

double string_conversion(const icv::module &m, int rounds) {
    // "Café" in UCS-2BE.
    static const char input[] = {0, 'C', 0, 'a', 0, 'f', 0, static_cast<char>(0xE9)};
    return microseconds_per_round(rounds, [&] {
        char out[16];
        size_t in_left = sizeof input;
        size_t out_left = sizeof out;
        m.convert_string(input, in_left, out, out_left, 0);
    });
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20000;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds]\n", argv[0]);
        return 2;
    }
    std::printf("%-30s %18s %18s\n", "", "open+close (us)", "iconvstr (us)");
    for (const variant &v : VARIANTS) {
        const icv::module m(v.module_path);
        const double open_close_us = open_close(m, rounds);
        const double string_us = string_conversion(m, rounds);
        std::printf("%-30s %18.2f %18.2f\n", v.what, open_close_us, string_us);
    }
    return 0;
}
