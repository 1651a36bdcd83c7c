// One-shot conversion of a 16-character string: the module's _icv_iconvstr,
// and its open + convert + close, against glibc's iconv_open + iconv +
// iconv_close and ICU's ucnv_open + ucnv_fromUChars + ucnv_close. The module
// runs with the transliteration library absent and present, since every
// descriptor it opens tries to load it. A 16-byte UTF-8 string goes the same
// ways through UTF-8%BIG5+ and glibc; both strings also through a descriptor
// opened once (convert and flush only).
//     oneshot_bench [benchmark flags] [--module PATH]... [--utf8-module PATH]...
//                   [--convert NAME --times N]
// Each --module measures another build of the module beside the variants
// built with the program, in the same run, named by its path; each
// --utf8-module another build of UTF-8%BIG5+ on the UTF-8 string. --convert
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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/collecting_reporter.h"
#include "loader/icv_loader.h"

namespace {

// Room for each conversion's output, well above what the Big5 codes need. STRING has 9 two-byte
// and 7 ASCII characters, 25 bytes in BIG5; UTF8_STRING has 4 of each, 12 bytes.
constexpr size_t OUTPUT_ROOM = 64;

// "歡迎使用 Big5+ 轉換模組。": 16 characters, all of them in BIG5 and BIG5+.
constexpr std::u16string_view STRING = u"歡迎使用 Big5+ 轉換模組。";
static_assert(STRING.size() == 16);

// "Big5轉換模組": 16 bytes of UTF-8, four ASCII letters and four ideographs.
constexpr std::string_view UTF8_STRING = "Big5\u8f49\u63db\u6a21\u7d44";
static_assert(UTF8_STRING.size() == 16);

// A reference's text is both the name of its row and the key by which other rows find it, so the
// constant is used in both places.
const char *const REFERENCE = "glibc BIG5 open+iconv+close";
const char *const UTF8_REFERENCE = "utf8: glibc BIG5 open+iconv+close";

// Writes each unit high byte first, whatever the host's byte order: U+6B61 becomes 6B 61 and "B"
// becomes 00 42. The 16 units of STRING give 32 bytes.
std::string ucs2be(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

// The closures below hold their input by reference, so these strings must outlive the rows. Being
// defined before the table in the same file, they are also destroyed after it.
const std::string INPUT = ucs2be(STRING);
const std::string UTF8_INPUT(UTF8_STRING);

// One whole conversion into out; the bytes written, or ICV_FAILED.
using one_shot = std::function<size_t(char *out, size_t room)>;

// The whole input converted on cd, then flushed; the bytes written, or
// ICV_FAILED.
size_t module_convert_and_flush(const icv::entry_points &e, void *cd, const std::string &input,
                                char *out, size_t room) {
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *next = out;
    size_t out_left = room;
    size_t result = e.iconv(cd, &in, &in_left, &next, &out_left);
    // A call with null input ends the conversion and puts the descriptor back in its initial
    // state. It goes on from the same next and out_left, so bytes the flush writes are counted
    // too. After a failed conversion it is skipped and the failure stands.
    if (result != ICV_FAILED) {
        result = e.iconv(cd, nullptr, nullptr, &next, &out_left);
    }
    // Input left over counts as a failure even when the calls succeeded, so a partial conversion
    // cannot pass for a fast one. Otherwise the length is the room used up: with 64 bytes given
    // and 39 left, 25 were written.
    return result == ICV_FAILED || in_left != 0 ? ICV_FAILED : room - out_left;
}

// The same steps and result as module_convert_and_flush, so that both sides are timed over equal
// work. A positive return from iconv, its count of irreversible conversions, is not a failure here
// and is not passed on.
size_t glibc_convert_and_flush(iconv_t cd, const std::string &input, char *out, size_t room) {
    char *in = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *next = out;
    size_t out_left = room;
    size_t result = iconv(cd, &in, &in_left, &next, &out_left);
    if (result != ICV_FAILED) {
        result = iconv(cd, nullptr, nullptr, &next, &out_left);
    }
    return result == ICV_FAILED || in_left != 0 ? ICV_FAILED : room - out_left;
}

// ---- The module ----------------------------------------------------------

one_shot module_iconvstr(std::shared_ptr<icv::module> m, const std::string &input) {
    // The closure shares ownership of the module object, which thus lives as long as any copy of
    // the row. The input is only referred to and must outlive the closure.
    return [m, &input](char *out, size_t room) {
        size_t in_left = input.size();
        size_t out_left = room;
        // The output pointer is passed by value, so the length can only be had from what the call
        // leaves in out_left.
        size_t result =
            m->entries().iconvstr(const_cast<char *>(input.data()), &in_left, out, &out_left, 0);
        return result == ICV_FAILED || in_left != 0 ? ICV_FAILED : room - out_left;
    };
}

one_shot module_open_convert_close(std::shared_ptr<icv::module> m, const std::string &input) {
    return [m, &input](char *out, size_t room) {
        const icv::entry_points &e = m->entries();
        void *cd = e.open();
        // There is no descriptor to close on this path. From here on the descriptor is closed
        // whether or not the conversion succeeds, because the result is kept until after the
        // close.
        if (cd == icv_open_failure()) {
            return ICV_FAILED;
        }
        const size_t written = module_convert_and_flush(e, cd, input, out, room);
        e.close(cd);
        return written;
    };
}

// One descriptor for every conversion, closed with the last copy of the row.
one_shot module_reused_descriptor(std::shared_ptr<icv::module> m, const std::string &input) {
    // The open happens while the table is built, outside the timed loop. A failure throws here and
    // ends the program through main's handler instead of showing up as a failed row.
    void *opened = m->entries().open();
    if (opened == icv_open_failure()) {
        throw std::runtime_error("the module cannot open a descriptor");
    }
    // std::function needs a copyable closure, so the descriptor is held by a shared pointer that
    // closes it once. The deleter keeps its own share of the module, whose entry points must still
    // be there at the close.
    std::shared_ptr<void> cd(opened, [m](void *p) { m->entries().close(p); });
    return [m, cd, &input](char *out, size_t room) {
        return module_convert_and_flush(m->entries(), cd.get(), input, out, room);
    };
}

// ---- Peers ---------------------------------------------------------------

one_shot glibc_open_convert_close(std::string to_code, std::string from_code,
                                  const std::string &input) {
    // The code names are captured as strings of the closure's own, so the pointers given to
    // iconv_open are valid at each later call.
    return [to_code, from_code, &input](char *out, size_t room) {
        iconv_t cd = iconv_open(to_code.c_str(), from_code.c_str());
        // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            return ICV_FAILED;
        }
        const size_t written = glibc_convert_and_flush(cd, input, out, room);
        iconv_close(cd);
        return written;
    };
}

one_shot glibc_reused_descriptor(const char *to_code, const char *from_code,
                                 const std::string &input) {
    iconv_t opened = iconv_open(to_code, from_code);
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("glibc has no ") + from_code + " to " + to_code);
    }
    // glibc's iconv_t is a pointer type, which lets a shared pointer to void own the descriptor
    // and close it with the last copy of the closure.
    std::shared_ptr<void> cd(opened, [](void *p) { iconv_close(static_cast<iconv_t>(p)); });
    return [cd, &input](char *out, size_t room) {
        return glibc_convert_and_flush(static_cast<iconv_t>(cd.get()), input, out, room);
    };
}

one_shot icu_open_convert_close(std::string name) {
    return [name](char *out, size_t room) {
        // ICU functions return at once when the code they are given already holds a failure, so
        // each conversion starts from a fresh U_ZERO_ERROR.
        UErrorCode error = U_ZERO_ERROR;
        UConverter *cnv = ucnv_open(name.c_str(), &error);
        if (U_FAILURE(error)) {
            return ICV_FAILED;
        }
        // ICU reads the UTF-16 units of STRING in host order, not the UCS-2BE bytes of INPUT, so
        // this row does no byte-order work on its input. The call also flushes, and an output too
        // long for the room sets a failure code, which the return below turns into ICV_FAILED.
        int32_t written = ucnv_fromUChars(cnv, out, static_cast<int32_t>(room),
                                          reinterpret_cast<const UChar *>(STRING.data()),
                                          static_cast<int32_t>(STRING.size()), &error);
        ucnv_close(cnv);
        return U_FAILURE(error) ? ICV_FAILED : static_cast<size_t>(written);
    };
}

// ---- Benchmarks ----------------------------------------------------------

std::string converted_once(const one_shot &convert) {
    std::array<char, OUTPUT_ROOM> out{};
    size_t written = convert(out.data(), out.size());
    // A failed conversion becomes an empty string, which all_write_the_reference can tell from
    // real output because neither input is empty.
    return written == ICV_FAILED ? std::string() : std::string(out.data(), written);
}

void run_one_shot(benchmark::State &state, const one_shot &convert) {
    // One buffer serves all iterations, so clearing it is not part of the measured time.
    std::array<char, OUTPUT_ROOM> out{};
    for (auto _ : state) {
        size_t written = convert(out.data(), out.size());
        if (written == ICV_FAILED) {
            // SkipWithError only marks the run as failed; the loop must be left explicitly.
            state.SkipWithError("conversion failed");
            break;
        }
        // These two keep the compiler from treating the length and the bytes written as unused and
        // dropping work from the loop.
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
}

// Every converter must write what its reference, glibc's BIG5 of the same
// string, writes; the summary compares it with that row.
struct row {
    one_shot convert;
    // The key of another row, or of the row itself when it is a reference. It must be in the table
    // by the time the outputs are checked, since rows.at throws for an unknown name.
    std::string reference;
};

// The map sorts by name, so this list keeps the order in which rows were added, for the checks,
// the runs and the summary.
std::vector<std::string> names_in_order;
// Elements of a std::map stay where they are when others are added, which lets register_benchmarks
// keep references into it.
std::map<std::string, row> rows;

// Names must be distinct, since emplace keeps the first row stored under a name. The default
// reference suits only rows that convert INPUT and open a descriptor each time; others must name
// their own.
void add(const std::string &name, one_shot convert, const std::string &reference = REFERENCE) {
    names_in_order.push_back(name);
    rows.emplace(name, row{std::move(convert), reference});
}

// Both rows share one module object, so loading it from the path happens before any timing.
void add_module_variant(const std::string &library, const std::string &path) {
    auto m = std::make_shared<icv::module>(path);
    add("module iconvstr, " + library, module_iconvstr(m, INPUT));
    add("module open+iconv+close, " + library, module_open_convert_close(m, INPUT));
}

// Rows that reuse a descriptor are set against a glibc row that does the same, so that neither
// side of the ratio includes an open or a close.
const char *const UTF8_REUSED_REFERENCE = "utf8: glibc BIG5 reused descriptor";

void add_utf8_module(const std::string &library, const std::string &path) {
    auto m = std::make_shared<icv::module>(path);
    add("utf8: module iconvstr, " + library, module_iconvstr(m, UTF8_INPUT), UTF8_REFERENCE);
    add("utf8: module open+iconv+close, " + library, module_open_convert_close(m, UTF8_INPUT),
        UTF8_REFERENCE);
    add("utf8: module reused descriptor, " + library, module_reused_descriptor(m, UTF8_INPUT),
        UTF8_REUSED_REFERENCE);
}

// The two glibc rows name themselves as reference, so their ratio is 1. Each row here passes its
// reference explicitly, because the default one converts the other string.
void add_utf8_rows(const std::vector<std::string> &other_builds) {
    add(UTF8_REFERENCE, glibc_open_convert_close("BIG5", "UTF-8", UTF8_INPUT), UTF8_REFERENCE);
    add(UTF8_REUSED_REFERENCE, glibc_reused_descriptor("BIG5", "UTF-8", UTF8_INPUT),
        UTF8_REUSED_REFERENCE);
#ifdef BENCH_MODULE_UTF8_BIG5P_PATH
    add_utf8_module("ideoxlat.so.1", BENCH_MODULE_UTF8_BIG5P_PATH);
#endif
    for (const std::string &path : other_builds) {
        add_utf8_module(path, path);
    }
}

void add_all(const std::vector<std::string> &other_builds,
             const std::vector<std::string> &other_utf8_builds) {
    add(REFERENCE, glibc_open_convert_close("BIG5", "UCS-2BE", INPUT));
    add("glibc CP950 open+iconv+close", glibc_open_convert_close("CP950", "UCS-2BE", INPUT));
    // This row keeps the default reference, so its speed shows what glibc saves by not opening and
    // closing. The module's reused rows are compared with this one.
    add("glibc BIG5 reused descriptor", glibc_reused_descriptor("BIG5", "UCS-2BE", INPUT));
    add("ICU big5 open+fromUChars+close", icu_open_convert_close("big5"));
    add_module_variant("library absent", BENCH_MODULE_ABSENT_PATH);
#ifdef BENCH_MODULE_IDEOXLAT_PATH
    add_module_variant("ideoxlat.so.1 (-z nodelete)", BENCH_MODULE_IDEOXLAT_PATH);
    add("module reused descriptor, ideoxlat.so.1",
        module_reused_descriptor(std::make_shared<icv::module>(BENCH_MODULE_IDEOXLAT_PATH), INPUT),
        "glibc BIG5 reused descriptor");
#endif
#ifdef BENCH_MODULE_IDEOXLAT_UNPINNED_PATH
    add_module_variant("ideoxlat unloaded at close", BENCH_MODULE_IDEOXLAT_UNPINNED_PATH);
#endif
#ifdef BENCH_MODULE_FIXTURE_PATH
    add_module_variant("test fixture library", BENCH_MODULE_FIXTURE_PATH);
#endif
    for (const std::string &path : other_builds) {
        add_module_variant(path, path);
        add("module reused descriptor, " + path,
            module_reused_descriptor(std::make_shared<icv::module>(path), INPUT),
            "glibc BIG5 reused descriptor");
    }
    add_utf8_rows(other_utf8_builds);
}

// Goes through the whole table without stopping, so each mismatch is reported. An empty expected
// string means that the reference itself failed, and then its row and those that depend on it all
// fail.
bool all_write_the_reference() {
    bool same = true;
    for (const std::string &name : names_in_order) {
        const row &r = rows.at(name);
        const std::string expected = converted_once(rows.at(r.reference).convert);
        if (expected.empty() || converted_once(r.convert) != expected) {
            fprintf(stderr, "%s does not write what %s writes\n", name.c_str(),
                    r.reference.c_str());
            same = false;
        }
    }
    return same;
}

void register_benchmarks() {
    for (const std::string &name : names_in_order) {
        // The benchmark keeps this reference until it runs, so the table must not lose rows after
        // registration. UseRealTime below makes elapsed time, not CPU time, decide the iteration
        // count.
        const one_shot &convert = rows.at(name).convert;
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
    auto found = rows.find(name);
    if (found == rows.end()) {
        fprintf(stderr, "oneshot_bench: no converter named \"%s\"\n", name.c_str());
        return false;
    }
    // Like the timed loop, this uses one buffer throughout, so that little besides the converter's
    // own work is repeated.
    std::array<char, OUTPUT_ROOM> out{};
    for (unsigned long i = 0; i < times; ++i) {
        if (found->second.convert(out.data(), out.size()) == ICV_FAILED) {
            fprintf(stderr, "oneshot_bench: %s failed\n", name.c_str());
            return false;
        }
    }
    return true;
}

// Time against the row's glibc reference, and speed (the reference's time
// over this row's: above 1 is faster than glibc).
void print_summary(const bench::results &res) {
    printf(
        "\nOne-shot conversion of a 16-character string (%zu bytes of UCS-2BE) and of %zu "
        "bytes of UTF-8\n",
        INPUT.size(), UTF8_INPUT.size());
    printf("%-52s %10s %12s %10s\n", "converter", "ns/string", "vs its glibc", "speed");
    for (const std::string &name : names_in_order) {
        // Results are looked up under the registered name with its prefix. A row that has no
        // result is left out, and one whose reference has none gets its time alone.
        auto r = res.find("oneshot/" + name);
        if (r == res.end()) {
            continue;
        }
        const double ns = r->second.nanoseconds_per_iteration;
        printf("%-52s %10.0f", name.c_str(), ns);
        auto reference = res.find("oneshot/" + rows.at(name).reference);
        if (reference != res.end()) {
            const double reference_ns = reference->second.nanoseconds_per_iteration;
            // With 500 ns for the row and 1000 ns for its reference, this prints 0.50x and 2.00.
            printf(" %11.2fx %10.2f", ns / reference_ns, reference_ns / ns);
        }
        printf("\n");
    }
}

struct options {
    std::vector<std::string> other_builds;
    std::vector<std::string> other_utf8_builds;
    std::string converter;
    // Zero stands for no counting run, and main then goes on to the benchmarks.
    unsigned long times = 0;
};

void print_usage(FILE *to, const char *program) {
    fprintf(to,
            "usage: %s [benchmark flags] [--module PATH]... [--utf8-module PATH]... "
            "[--convert NAME --times N]\n",
            program);
}

options parse_options(int argc, char **argv) {
    static const option LONG_OPTIONS[] = {
        {"module", required_argument, nullptr, 'm'},
        {"utf8-module", required_argument, nullptr, 'u'},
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
            case 'u':
                opts.other_utf8_builds.emplace_back(optarg);
                break;
            case 'c':
                opts.converter = optarg;
                break;
            case 't':
                // Text that is not a number gives 0, which the check after the loop refuses when
                // --convert was given.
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
    // Refuses stray arguments, and either of --convert and --times without the other: a name with
    // times 0 compares false with true and ends in the usage text, while neither or both pass.
    if (optind != argc || opts.converter.empty() != (opts.times == 0)) {
        print_usage(stderr, argv[0]);
        exit(2);
    }
    return opts;
}

}  // namespace

int main(int argc, char **argv) {
    // This must come before parse_options: it takes the benchmark flags out of argv, and
    // getopt_long would reject them as unknown.
    benchmark::Initialize(&argc, argv);
    const options opts = parse_options(argc, argv);
    bool same = false;
    try {
        add_all(opts.other_builds, opts.other_utf8_builds);
        // A mismatch does not stop the program. The rows are still run, and the result is kept for
        // the exit status.
        same = all_write_the_reference();
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    if (opts.times != 0) {
        // The check above has already converted with each row, so a counting run includes that
        // start-up work, which does not depend on N.
        return same && convert_times(opts.converter, opts.times) ? 0 : 1;
    }
    register_benchmarks();
    bench::collecting_reporter reporter(print_summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return same && !reporter.any_error() ? 0 : 1;
}
