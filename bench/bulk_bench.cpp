// Bulk conversion of about 50 MB of UCS-2BE text: the module through its
// exported _icv_iconv against glibc's iconv(3) and ICU, on the same inputs,
// each streaming into the same fixed output window.
//     bulk_bench [benchmark flags] [--inputs DIR] [--module PATH] [--check]
// --module measures another build of the module in the plain cases; --check
// first compares the module's output with glibc's BIG5 on the characters
// both map, and fails when they differ.
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/collecting_reporter.h"
#include "bench/converters.h"
#include "bench/subset_check.h"
#include "generic_iconv/icv_contract.h"

namespace {

constexpr size_t OUTPUT_WINDOW_BYTES = 256 * 1024;
constexpr double BYTES_PER_MB = 1e6;

const char *const MODULE = "module";
const char *const GLIBC_BIG5 = "glibc BIG5";

struct column {
    const char *name;   // in benchmark names
    const char *label;  // in the summary
};

// The columns of the summary, in order; the first two make the ratio.
const column COLUMNS[] = {
    {MODULE, "module"},
    {GLIBC_BIG5, "glibc BIG5"},
    {"glibc CP950", "glibc CP950"},
    {"ICU big5", "ICU big5"},
    {"ICU windows-950", "ICU 950"},
    {"ICU big5 convertEx", "ICUx big5"},
    {"ICU windows-950 convertEx", "ICUx 950"},
};

struct options {
    std::string input_dir = BENCH_INPUT_DIR;
    std::string module_path = BENCH_MODULE_PATH;
    bool check = false;
};

void print_usage(FILE *to, const char *program) {
    fprintf(to, "usage: %s [benchmark flags] [--inputs DIR] [--module PATH] [--check]\n", program);
}

options parse_options(int argc, char **argv) {
    static const option LONG_OPTIONS[] = {
        {"inputs", required_argument, nullptr, 'i'},
        {"module", required_argument, nullptr, 'm'},
        {"check", no_argument, nullptr, 'c'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    options opts;
    int c;
    while ((c = getopt_long(argc, argv, "", LONG_OPTIONS, nullptr)) != -1) {
        switch (c) {
            case 'i':
                opts.input_dir = optarg;
                break;
            case 'm':
                opts.module_path = optarg;
                break;
            case 'c':
                opts.check = true;
                break;
            case 'h':
                print_usage(stdout, argv[0]);
                exit(0);
            default:
                print_usage(stderr, argv[0]);
                exit(2);
        }
    }
    if (optind != argc) {
        print_usage(stderr, argv[0]);
        exit(2);
    }
    return opts;
}

// ---- Cases ---------------------------------------------------------------

using converter_factory = std::unique_ptr<bench::converter> (*)(const std::string &,
                                                                bench::lacking_policy);

struct peer {
    const char *column;
    converter_factory make;
    const char *name;
};

const peer GLIBC_PEERS[] = {
    {GLIBC_BIG5, bench::glibc_converter, "BIG5"},
    {"glibc CP950", bench::glibc_converter, "CP950"},
};

const peer ICU_PEERS[] = {
    {"ICU big5", bench::icu_from_uchars, "big5"},
    {"ICU windows-950", bench::icu_from_uchars, "windows-950"},
    {"ICU big5 convertEx", bench::icu_convert_ex, "big5"},
    {"ICU windows-950 convertEx", bench::icu_convert_ex, "windows-950"},
};

// One row of the summary: an input, how the module treats problem characters,
// and which peers can do the same.
struct bulk_case {
    const char *row;
    const char *input;
    int module_behaviour;
    bool glibc;
    bool icu;
    bench::lacking_policy peer_policy;
    bool transliterating = false;
};

const bulk_case CASES[] = {
    {"real", "real", 0, true, true, bench::lacking_policy::replace},
    {"ascii", "ascii", 0, true, true, bench::lacking_policy::replace},
    {"cjk", "cjk", 0, true, true, bench::lacking_policy::replace},
    {"lacking", "lacking", 0, true, true, bench::lacking_policy::replace},
    {"real, discard", "real", BEH_DISCARD_PAIR, true, true, bench::lacking_policy::discard},
    {"real, hex escapes", "real", BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX, false, true,
     bench::lacking_policy::escape},
    // Nothing to restore: what looking ahead for escapes costs. glibc's
    // plain conversion of the same text is the yardstick.
    {"real, restoration", "real", BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX, true, false,
     bench::lacking_policy::replace},
    {"escaped, restoration", "escaped", BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX, true, false,
     bench::lacking_policy::replace},
    // The module with ideoxlat.so.1; glibc transliterates in every row.
    {"real, transliteration", "real", BEH_NON_ID_TRANSLIT, true, false,
     bench::lacking_policy::replace, true},
};

void run_conversion(benchmark::State &state, bench::converter &conv,
                    const bench::input_text &text) {
    bench::output_sink out(OUTPUT_WINDOW_BYTES);
    size_t written = 0;
    for (auto _ : state) {
        try {
            written = conv.convert(text, out);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            break;
        }
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.ucs2be.size()));
    state.counters["out_bytes"] = static_cast<double>(written);
}

// Converters live as long as the benchmarks that use them.
std::vector<std::unique_ptr<bench::converter>> converters;

void register_conversion(const std::string &row, const std::string &column,
                         std::unique_ptr<bench::converter> conv, const bench::input_text &text) {
    bench::converter &c = *conv;
    converters.push_back(std::move(conv));
    benchmark::RegisterBenchmark(
        (row + "/" + column).c_str(),
        [&c, &text](benchmark::State &state) { run_conversion(state, c, text); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// A peer this machine lacks leaves its cell empty rather than failing the run.
void register_peer(const bulk_case &bc, const peer &p, const bench::input_text &text) {
    try {
        register_conversion(bc.row, p.column, p.make(p.name, bc.peer_policy), text);
    } catch (const std::runtime_error &e) {
        fprintf(stderr, "%s/%s left out: %s\n", bc.row, p.column, e.what());
    }
}

const char *module_path_for(const bulk_case &bc, const options &opts) {
    if (!bc.transliterating) {
        return opts.module_path.c_str();
    }
#ifdef BENCH_MODULE_IDEOXLAT_PATH
    return BENCH_MODULE_IDEOXLAT_PATH;
#else
    return nullptr;
#endif
}

void register_case(const bulk_case &bc, const bench::input_text &text, const options &opts) {
    const char *module_path = module_path_for(bc, opts);
    if (module_path == nullptr) {
        fprintf(stderr, "%s left out: no module variant loads ideoxlat.so.1\n", bc.row);
        return;
    }
    register_conversion(bc.row, MODULE, bench::module_converter(module_path, bc.module_behaviour),
                        text);
    if (bc.glibc) {
        for (const peer &p : GLIBC_PEERS) {
            register_peer(bc, p, text);
        }
    }
    if (bc.icu) {
        for (const peer &p : ICU_PEERS) {
            register_peer(bc, p, text);
        }
    }
}

// ---- Summary -------------------------------------------------------------

void print_summary(const bench::results &res) {
    std::map<std::string, std::map<std::string, double>> mb_per_s;
    for (const auto &[name, f] : res) {
        mb_per_s[bench::row_of(name)][bench::column_of(name)] = f.bytes_per_second / BYTES_PER_MB;
    }
    printf("\nInput MB/s (10^6 bytes of UCS-2BE input per second)\n");
    printf("%-24s", "input, handling");
    for (const column &c : COLUMNS) {
        printf(" %11s", c.label);
    }
    printf(" %13s\n", "module/glibc");
    for (const bulk_case &bc : CASES) {
        auto row = mb_per_s.find(bc.row);
        if (row == mb_per_s.end()) {
            continue;
        }
        printf("%-24s", bc.row);
        for (const column &c : COLUMNS) {
            auto cell = row->second.find(c.name);
            if (cell == row->second.end()) {
                printf(" %11s", "-");
            } else {
                printf(" %11.1f", cell->second);
            }
        }
        auto module = row->second.find(MODULE);
        auto glibc = row->second.find(GLIBC_BIG5);
        if (module != row->second.end() && glibc != row->second.end() && glibc->second > 0) {
            printf(" %12.2fx", module->second / glibc->second);
        }
        printf("\n");
    }
    printf(
        "ICU: ucnv_fromUChars from native UTF-16; ICUx: ucnv_convertEx from UTF-16BE; "
        "950: windows-950\n");
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const options opts = parse_options(argc, argv);

    std::map<std::string, bench::input_text> inputs;
    try {
        for (const bulk_case &bc : CASES) {
            if (inputs.count(bc.input) == 0) {
                inputs.emplace(bc.input, bench::read_input(
                                             bc.input, opts.input_dir + "/" + bc.input + ".ucs2"));
            }
        }
        if (opts.check && !bench::module_matches_glibc(opts.module_path, inputs.at("real"))) {
            return 1;
        }
        for (const bulk_case &bc : CASES) {
            register_case(bc, inputs.at(bc.input), opts);
        }
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }

    bench::collecting_reporter reporter(print_summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.any_error() ? 1 : 0;
}
