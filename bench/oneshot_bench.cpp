// One-shot conversion of a 16-character string: the module's _icv_iconvstr,
// and its open + convert + close, against glibc's iconv_open + iconv +
// iconv_close and ICU's ucnv_open + ucnv_fromUChars + ucnv_close. The module
// runs with the transliteration library absent and present, since every
// descriptor it opens tries to load it.
//     oneshot_bench [benchmark flags] [--module PATH]... [--convert NAME --times N]
// Each --module measures another build of the module beside the variants
// built with the program, in the same run, named by its path. --convert
// converts the string N times with the converter of that row and nothing
// else (bench/instructions.sh oneshot counts its instructions).
#include <errno.h>
#include <getopt.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <unicode/ucnv.h>

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/collecting_reporter.h"
#include "loader/icv_loader.h"

namespace {

// The string takes 25 bytes in BIG5, nine two-byte characters and seven ASCII ones, so no
// converter here should run out of room. A longer STRING needs this checked again.
constexpr size_t OUTPUT_ROOM = 64;

// "歡迎使用 Big5+ 轉換模組。": 16 characters, all of them in BIG5 and BIG5+.
constexpr std::u16string_view STRING = u"歡迎使用 Big5+ 轉換模組。";
// Counts UTF-16 units, which equal characters here because none needs a surrogate pair. The
// summary heading states 16 as fixed text, so the two must change together.
static_assert(STRING.size() == 16);

// Both a row label and the key by which the comparison and the summary look up the baseline.
const char *const REFERENCE = "glibc BIG5 open+iconv+close";

// High byte first whatever the host's byte order: U+0042 becomes 00 42.
std::string ucs2be(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

// Encoded once at start-up, so the timed calls do not pay for it. The module and glibc rows read
// these 32 bytes; the ICU row reads STRING itself.
const std::string INPUT = ucs2be(STRING);

// One whole conversion into out; the bytes written, or ICV_FAILED.
using one_shot = std::function<size_t(char *out, size_t room)>;

// ---- The module ----------------------------------------------------------

one_shot module_iconvstr(std::shared_ptr<icv::module> m) {
    // The closure holds its own share of the module, which keeps the entry points usable for as
    // long as the row exists.
    return [m](char *out, size_t room) {
        size_t in_left = INPUT.size();
        size_t out_left = room;
        size_t result =
            m->entries().iconvstr(const_cast<char *>(INPUT.data()), &in_left, out, &out_left, 0);
        // Input left over counts as failure even when the call reports none. Otherwise the bytes
        // written are the room used up: 64 at the start and 39 left gives 25.
        return result == ICV_FAILED || in_left != 0 ? ICV_FAILED : room - out_left;
    };
}

one_shot module_open_convert_close(std::shared_ptr<icv::module> m) {
    return [m](char *out, size_t room) {
        const icv::entry_points &e = m->entries();
        void *cd = e.open();
        // Nothing was opened, so this path returns without a close.
        if (cd == icv_open_failure()) {
            return ICV_FAILED;
        }
        char *in = const_cast<char *>(INPUT.data());
        size_t in_left = INPUT.size();
        char *next = out;
        size_t out_left = room;
        size_t result = e.iconv(cd, &in, &in_left, &next, &out_left);
        // A null input asks for whatever bytes are needed to return to the initial state, as at
        // the end of a stream. It is skipped after a failure so that the failure stays in result.
        if (result != ICV_FAILED) {
            result = e.iconv(cd, nullptr, nullptr, &next, &out_left);
        }
        // Reached on success and failure alike; a return before it would leave one descriptor open
        // per iteration.
        e.close(cd);
        return result == ICV_FAILED ? ICV_FAILED : room - out_left;
    };
}

// ---- Peers ---------------------------------------------------------------

one_shot glibc_open_convert_close(std::string to_code) {
    // Captured by value, since the closure is called long after the argument is gone.
    return [to_code](char *out, size_t room) {
        iconv_t cd = iconv_open(to_code.c_str(), "UCS-2BE");
        // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return ICV_FAILED;
        }
        char *in = const_cast<char *>(INPUT.data());
        size_t in_left = INPUT.size();
        char *next = out;
        size_t out_left = room;
        size_t result = iconv(cd, &in, &in_left, &next, &out_left);
        if (result != ICV_FAILED) {
            result = iconv(cd, nullptr, nullptr, &next, &out_left);
        }
        iconv_close(cd);
        return result == ICV_FAILED ? ICV_FAILED : room - out_left;
    };
}

// Starts from native UTF-16, so this row does no UCS-2BE decoding. ucnv_fromUChars converts the
// whole string and flushes in one call, which is why no second call follows as it does for iconv.
one_shot icu_open_convert_close(std::string name) {
    return [name](char *out, size_t room) {
        UErrorCode error = U_ZERO_ERROR;
        UConverter *cnv = ucnv_open(name.c_str(), &error);
        // U_FAILURE is false for ICU's warnings, so an open that only warns goes on to convert.
        if (U_FAILURE(error)) {
            return ICV_FAILED;
        }
        int32_t written = ucnv_fromUChars(cnv, out, static_cast<int32_t>(room),
                                          reinterpret_cast<const UChar *>(STRING.data()),
                                          static_cast<int32_t>(STRING.size()), &error);
        ucnv_close(cnv);
        // On overflow ICU returns the length it would have needed, so written counts only once
        // error has been checked.
        return U_FAILURE(error) ? ICV_FAILED : static_cast<size_t>(written);
    };
}

// ---- Benchmarks ----------------------------------------------------------

std::string converted_once(const one_shot &convert) {
    std::array<char, OUTPUT_ROOM> out{};
    size_t written = convert(out.data(), out.size());
    // Failure becomes an empty string, which the comparison with the reference relies on.
    return written == ICV_FAILED ? std::string() : std::string(out.data(), written);
}

void run_one_shot(benchmark::State &state, const one_shot &convert) {
    // One buffer outside the loop, so its zeroing is not timed.
    std::array<char, OUTPUT_ROOM> out{};
    for (auto _ : state) {
        size_t written = convert(out.data(), out.size());
        if (written == ICV_FAILED) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("conversion failed");
            break;
        }
        // These two keep the compiler from dropping the result or the stores to the buffer as
        // unused.
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
}

// Every converter must write what glibc's BIG5 writes for the string.
std::vector<std::string> names_in_order;
// Sorted by name, so names_in_order keeps the order for running and printing. Map elements do not
// move on insertion, which lets the benchmarks hold references to them.
std::map<std::string, one_shot> conversions;

// A name added twice is listed twice, but emplace keeps the first converter, and both rows run
// that one.
void add(const std::string &name, one_shot convert) {
    names_in_order.push_back(name);
    conversions.emplace(name, std::move(convert));
}

void add_module_variant(const std::string &library, const std::string &path) {
    // One module object serves both rows.
    auto m = std::make_shared<icv::module>(path);
    add("module iconvstr, " + library, module_iconvstr(m));
    add("module open+iconv+close, " + library, module_open_convert_close(m));
}

void add_all(const std::vector<std::string> &other_builds) {
    add(REFERENCE, glibc_open_convert_close("BIG5"));
    add("glibc CP950 open+iconv+close", glibc_open_convert_close("CP950"));
    add("ICU big5 open+fromUChars+close", icu_open_convert_close("big5"));
    add_module_variant("library absent", BENCH_MODULE_ABSENT_PATH);
#ifdef BENCH_MODULE_IDEOXLAT_PATH
    add_module_variant("ideoxlat.so.1 (-z nodelete)", BENCH_MODULE_IDEOXLAT_PATH);
#endif
#ifdef BENCH_MODULE_IDEOXLAT_UNPINNED_PATH
    add_module_variant("ideoxlat unloaded at close", BENCH_MODULE_IDEOXLAT_UNPINNED_PATH);
#endif
#ifdef BENCH_MODULE_FIXTURE_PATH
    add_module_variant("test fixture library", BENCH_MODULE_FIXTURE_PATH);
#endif
    // The path doubles as the label, so the row for a build is named exactly as it was given.
    for (const std::string &path : other_builds) {
        add_module_variant(path, path);
    }
}

bool all_write_the_reference() {
    const std::string expected = converted_once(conversions.at(REFERENCE));
    // An empty reference means glibc itself failed. Without this, converters that failed too would
    // compare equal and pass.
    bool same = !expected.empty();
    for (const std::string &name : names_in_order) {
        if (converted_once(conversions.at(name)) != expected) {
            fprintf(stderr, "%s does not write what %s writes\n", name.c_str(), REFERENCE);
            // Goes on after a mismatch so that every differing converter is reported in one run.
            same = false;
        }
    }
    return same;
}

void register_benchmarks() {
    for (const std::string &name : names_in_order) {
        const one_shot &convert = conversions.at(name);
        // The captured reference names the map's element, not a local, so it stays valid after
        // this function returns as long as conversions is left alone.
        benchmark::RegisterBenchmark(("oneshot/" + name).c_str(), [&convert](
                                                                      benchmark::State &state) {
            run_one_shot(state, convert);
        })->UseRealTime();
    }
}

// The string converted times times by one converter, outside Google
// Benchmark, whose iteration counts follow the clock: a run of a known number
// of calls, for counting instructions.
bool convert_times(const std::string &name, unsigned long times) {
    // Takes the name as printed in the summary, without the "oneshot/" prefix.
    auto found = conversions.find(name);
    if (found == conversions.end()) {
        fprintf(stderr, "oneshot_bench: no converter named \"%s\"\n", name.c_str());
        return false;
    }
    std::array<char, OUTPUT_ROOM> out{};
    for (unsigned long i = 0; i < times; ++i) {
        if (found->second(out.data(), out.size()) == ICV_FAILED) {
            fprintf(stderr, "oneshot_bench: %s failed\n", name.c_str());
            return false;
        }
    }
    return true;
}

void print_summary(const bench::results &res) {
    auto reference = res.find(std::string("oneshot/") + REFERENCE);
    printf("\nOne-shot conversion of a 16-character string (%zu bytes of UCS-2BE)\n", INPUT.size());
    printf("%-48s %12s %14s\n", "converter", "ns/string", "vs glibc BIG5");
    for (const std::string &name : names_in_order) {
        auto r = res.find("oneshot/" + name);
        // A converter that has no result, such as one left out by a benchmark filter, gets no row.
        if (r == res.end()) {
            continue;
        }
        printf("%-48s %12.0f", name.c_str(), r->second.nanoseconds_per_iteration);
        // Time relative to the reference: 500 ns against 250 ns prints 2.00x, so larger is slower.
        // The column stays blank when the reference has no result.
        if (reference != res.end()) {
            printf(" %13.2fx", r->second.nanoseconds_per_iteration /
                                   reference->second.nanoseconds_per_iteration);
        }
        printf("\n");
    }
}

struct options {
    std::vector<std::string> other_builds;
    std::string converter;
    unsigned long times = 0;
};

void print_usage(FILE *to, const char *program) {
    fprintf(to, "usage: %s [benchmark flags] [--module PATH]... [--convert NAME --times N]\n",
            program);
}

options parse_options(int argc, char **argv) {
    static const option LONG_OPTIONS[] = {
        {"module", required_argument, nullptr, 'm'},
        {"convert", required_argument, nullptr, 'c'},
        {"times", required_argument, nullptr, 't'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    options opts;
    int c;
    while ((c = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
            case 'm':
                opts.other_builds.emplace_back(optarg);
                break;
            case 'c':
                opts.converter = optarg;
                break;
            case 't':
                // Text that is not a number gives 0, which the check below treats as no count
                // given.
                opts.times = strtoul(optarg, nullptr, 10);
                break;
            case 'h':
                print_usage(stdout, argv[0]);
                exit(0);
            default:
                print_usage(stderr, argv[0]);
                exit(2);
        }
    }
    // --convert and --times must come together: a name without a count makes the sides false and
    // true, and they differ. Stray arguments are refused too.
    if (optind != argc || opts.converter.empty() != (opts.times == 0)) {
        print_usage(stderr, argv[0]);
        exit(2);
    }
    return opts;
}

}  // namespace

int main(int argc, char **argv) {
    // Has to come before parse_options: it removes the benchmark flags from argv, which
    // getopt_long would otherwise reject as unknown.
    benchmark::Initialize(&argc, argv);
    const options opts = parse_options(argc, argv);
    bool same = false;
    try {
        add_all(opts.other_builds);
        same = all_write_the_reference();
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    if (opts.times != 0) {
        // By now each row has already converted once for the comparison, and an instruction count
        // of the process includes that. If the outputs differ, nothing more is converted and the
        // status is 1.
        return same && convert_times(opts.converter, opts.times) ? 0 : 1;
    }
    register_benchmarks();
    bench::collecting_reporter reporter(print_summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Differing output does not stop the benchmarks from running, but it still makes the exit
    // status 1.
    return same && !reporter.any_error() ? 0 : 1;
}
