// Bulk conversion of about 50 MB of text: each module of the family through
// its exported _icv_iconv against glibc's iconv(3) and ICU, on the same
// inputs, each streaming into the same fixed output window. UCS-2BE%BIG5+
// converts the UCS-2BE inputs, UTF-8%BIG5+ their UTF-8, UTF-16LE%BIG5+ and
// UTF-16BE%BIG5+ the same text in UTF-16, and the BIG5+ readers glibc's BIG5
// of the characters both BIG5s map.
//     bulk_bench [benchmark flags] [--inputs DIR] [--module PATH]
//                [--utf8-module PATH] [--big5-utf8-module PATH]
//                [--big5-ucs2-module PATH] [--check]
// --module measures another build of UCS-2BE%BIG5+ in the plain cases,
// --utf8-module another build of UTF-8%BIG5+ in its rows, --big5-utf8-module
// and --big5-ucs2-module of BIG5+%UTF-8 and BIG5+%UCS-2BE;
// --check first compares each module's output with glibc's on the characters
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
#include <string_view>
#include <vector>

#include "bench/collecting_reporter.h"
#include "bench/converters.h"
#include "bench/limit_loops.h"
#include "bench/python_peer.h"
#include "bench/subset_check.h"
#include "generic_iconv/icv_contract.h"

namespace {

constexpr size_t OUTPUT_WINDOW_BYTES = 256 * 1024;
constexpr double BYTES_PER_MB = 1e6;

const char *const MODULE = "module";
const char *const GLIBC_BIG5 = "glibc BIG5";
constexpr const char *CPYTHON_BIG5 = "CPython big5";
constexpr const char *LIMIT_SCALAR = "limit scalar";
constexpr const char *LIMIT_SSE2 = "limit sse2";
constexpr const char *MEMCPY = "memcpy";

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
    {CPYTHON_BIG5, "CPython"},
};

#ifndef BENCH_MODULE_UTF8_BIG5P_PATH
#define BENCH_MODULE_UTF8_BIG5P_PATH nullptr
#endif
#ifndef BENCH_MODULE_BIG5P_UTF8_PATH
#define BENCH_MODULE_BIG5P_UTF8_PATH nullptr
#endif
#ifndef BENCH_MODULE_BIG5P_UCS2BE_PATH
#define BENCH_MODULE_BIG5P_UCS2BE_PATH nullptr
#endif
#ifndef BENCH_MODULE_UTF16LE_BIG5P_PATH
#define BENCH_MODULE_UTF16LE_BIG5P_PATH nullptr
#endif
#ifndef BENCH_MODULE_UTF16BE_BIG5P_PATH
#define BENCH_MODULE_UTF16BE_BIG5P_PATH nullptr
#endif

struct options {
    std::string input_dir = BENCH_INPUT_DIR;
    std::string module_path = BENCH_MODULE_UCS2BE_BIG5P_PATH;
    // Empty when the build has no variant of UTF-8%BIG5+.
    std::string utf8_module_path =
        BENCH_MODULE_UTF8_BIG5P_PATH != nullptr ? BENCH_MODULE_UTF8_BIG5P_PATH : "";
    // Likewise for the modules reading BIG5+.
    std::string big5_utf8_module_path =
        BENCH_MODULE_BIG5P_UTF8_PATH != nullptr ? BENCH_MODULE_BIG5P_UTF8_PATH : "";
    std::string big5_ucs2_module_path =
        BENCH_MODULE_BIG5P_UCS2BE_PATH != nullptr ? BENCH_MODULE_BIG5P_UCS2BE_PATH : "";
    bool check = false;
};

void print_usage(FILE *to, const char *program) {
    fprintf(to,
            "usage: %s [benchmark flags] [--inputs DIR] [--module PATH] [--utf8-module PATH] "
            "[--big5-utf8-module PATH] [--big5-ucs2-module PATH] [--check]\n",
            program);
}

options parse_options(int argc, char **argv) {
    static const option LONG_OPTIONS[] = {
        {"inputs", required_argument, nullptr, 'i'},
        {"module", required_argument, nullptr, 'm'},
        {"utf8-module", required_argument, nullptr, 'u'},
        {"big5-utf8-module", required_argument, nullptr, 'b'},
        {"big5-ucs2-module", required_argument, nullptr, 's'},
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
            case 'u':
                opts.utf8_module_path = optarg;
                break;
            case 'b':
                opts.big5_utf8_module_path = optarg;
                break;
            case 's':
                opts.big5_ucs2_module_path = optarg;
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

// ---- Modules -------------------------------------------------------------

// A module of the family: what it reads and writes, one side being BIG5+.
struct family_module {
    const char *name;
    const char *source;  // an input encoding of converters.h
    const char *target;
    const char *path;  // nullptr when the build has no such variant
};

const family_module UCS2BE_BIG5P = {"UCS-2BE%BIG5+", bench::UCS2BE, bench::BIG5, nullptr};
const family_module UTF8_BIG5P = {"UTF-8%BIG5+", bench::UTF8, bench::BIG5,
                                  BENCH_MODULE_UTF8_BIG5P_PATH};
const family_module BIG5P_UTF8 = {"BIG5+%UTF-8", bench::BIG5, bench::UTF8,
                                  BENCH_MODULE_BIG5P_UTF8_PATH};
const family_module BIG5P_UCS2BE = {"BIG5+%UCS-2BE", bench::BIG5, bench::UCS2BE,
                                    BENCH_MODULE_BIG5P_UCS2BE_PATH};
const family_module UTF16LE_BIG5P = {"UTF-16LE%BIG5+", bench::UTF16LE, bench::BIG5,
                                     BENCH_MODULE_UTF16LE_BIG5P_PATH};
const family_module UTF16BE_BIG5P = {"UTF-16BE%BIG5+", bench::UTF16BE, bench::BIG5,
                                     BENCH_MODULE_UTF16BE_BIG5P_PATH};

bool reads_big5(const family_module &m) {
    return std::string_view(m.source) == bench::BIG5;
}

// ICU's name of an encoding on the Unicode side: its UTF-16BE reads UCS-2BE;
// its UTF-16LE and UTF-16BE are the names themselves.
const char *icu_unicode_name(const char *encoding) {
    return std::string_view(encoding) == bench::UCS2BE ? "UTF-16BE" : encoding;
}

// ---- Cases ---------------------------------------------------------------

enum class peer_api { glibc, icu_from_uchars, icu_convert_ex };

// A peer converts between the module's Unicode side and its own Big5.
struct peer {
    const char *column;
    peer_api api;
    const char *big5_name;
};

const peer GLIBC_PEERS[] = {
    {GLIBC_BIG5, peer_api::glibc, "BIG5"},
    {"glibc CP950", peer_api::glibc, "CP950"},
};

const peer ICU_PEERS[] = {
    {"ICU big5", peer_api::icu_from_uchars, "big5"},
    {"ICU windows-950", peer_api::icu_from_uchars, "windows-950"},
    {"ICU big5 convertEx", peer_api::icu_convert_ex, "big5"},
    {"ICU windows-950 convertEx", peer_api::icu_convert_ex, "windows-950"},
};

// The peer doing the module's conversion; nullptr when its API cannot
// (ucnv_fromUChars reads native UTF-16 only; a BIG5 source goes to native
// UTF-16 through ucnv_toUChars instead).
// A chunked row has only the peers that take their input as given, a chunk a
// call.
std::unique_ptr<bench::converter> make_peer(const peer &p, const family_module &m,
                                            bench::lacking_policy policy, size_t chunk_bytes) {
    const bool big5_source = reads_big5(m);
    switch (p.api) {
        case peer_api::glibc:
            return big5_source ? bench::glibc_converter(p.big5_name, m.target, policy, chunk_bytes)
                               : bench::glibc_converter(m.source, p.big5_name, policy, chunk_bytes);
        case peer_api::icu_from_uchars:
            if (chunk_bytes != 0) {
                return nullptr;
            }
            // From native UTF-16, or for a BIG5 source to it (ucnv_toUChars).
            if (big5_source) {
                return bench::icu_to_uchars(p.big5_name);
            }
            // The UTF-16 texts have the same native text as their UCS-2BE.
            if (!bench::has_two_byte_units(m.source)) {
                return nullptr;
            }
            return bench::icu_from_uchars(p.big5_name, policy);
        case peer_api::icu_convert_ex:
            return big5_source ? bench::icu_convert_ex(p.big5_name, icu_unicode_name(m.target),
                                                       policy, chunk_bytes)
                               : bench::icu_convert_ex(icu_unicode_name(m.source), p.big5_name,
                                                       policy, chunk_bytes);
    }
    return nullptr;
}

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
    const family_module *module = &UCS2BE_BIG5P;
    // Input a call, as a program reading 64 KiB at a time hands it over; 0
    // for all of it. A chunked row is compared with its whole_row.
    size_t chunk_bytes = 0;
    const char *whole_row = nullptr;
};

constexpr size_t CHUNK_BYTES = 64 * 1024;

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
    // The rest of the family on the same texts: their UTF-8, and glibc's
    // BIG5 of the characters both BIG5s map (so that no reader meets a code
    // it lacks).
    {"real utf8", "real", 0, true, true, bench::lacking_policy::replace, false, &UTF8_BIG5P},
    {"cjk utf8", "cjk", 0, true, true, bench::lacking_policy::replace, false, &UTF8_BIG5P},
    {"lacking utf8", "lacking", 0, true, true, bench::lacking_policy::replace, false, &UTF8_BIG5P},
    {"real big5 to utf8", "real", 0, true, true, bench::lacking_policy::replace, false,
     &BIG5P_UTF8},
    {"cjk big5 to utf8", "cjk", 0, true, true, bench::lacking_policy::replace, false, &BIG5P_UTF8},
    {"real big5 to ucs2", "real", 0, true, true, bench::lacking_policy::replace, false,
     &BIG5P_UCS2BE},
    {"cjk big5 to ucs2", "cjk", 0, true, true, bench::lacking_policy::replace, false,
     &BIG5P_UCS2BE},
    // The same text as the utf8 rows in UTF-16 (SAME_TEXT_ROWS).
    {"real utf16le", "real", 0, true, true, bench::lacking_policy::replace, false, &UTF16LE_BIG5P},
    {"real utf16be", "real", 0, true, true, bench::lacking_policy::replace, false, &UTF16BE_BIG5P},
    {"cjk utf16le", "cjk", 0, true, true, bench::lacking_policy::replace, false, &UTF16LE_BIG5P},
    {"lacking utf16le", "lacking", 0, true, true, bench::lacking_policy::replace, false,
     &UTF16LE_BIG5P},
    // ASCII a call at a time of 64 KiB, against all of it in one call.
    {"ascii utf8", "ascii", 0, true, true, bench::lacking_policy::replace, false, &UTF8_BIG5P},
    {"ascii utf8, 64 KiB calls", "ascii", 0, true, true, bench::lacking_policy::replace, false,
     &UTF8_BIG5P, CHUNK_BYTES, "ascii utf8"},
    {"ascii big5 to utf8", "ascii", 0, true, true, bench::lacking_policy::replace, false,
     &BIG5P_UTF8},
    {"ascii big5 to utf8, 64 KiB calls", "ascii", 0, true, true, bench::lacking_policy::replace,
     false, &BIG5P_UTF8, CHUNK_BYTES, "ascii big5 to utf8"},
    {"ascii big5 to ucs2", "ascii", 0, true, true, bench::lacking_policy::replace, false,
     &BIG5P_UCS2BE},
    {"ascii big5 to ucs2, 64 KiB calls", "ascii", 0, true, true, bench::lacking_policy::replace,
     false, &BIG5P_UCS2BE, CHUNK_BYTES, "ascii big5 to ucs2"},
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.bytes.size()));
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
        auto conv = make_peer(p, *bc.module, bc.peer_policy, bc.chunk_bytes);
        if (conv != nullptr) {
            register_conversion(bc.row, p.column, std::move(conv), text);
        }
    } catch (const std::runtime_error &e) {
        fprintf(stderr, "%s/%s left out: %s\n", bc.row, p.column, e.what());
    }
}

// The build of a module of the family other than UCS-2BE%BIG5+ measured.
const char *module_path_of(const family_module &m, const options &opts) {
    const std::string *path = &m == &UTF8_BIG5P     ? &opts.utf8_module_path
                              : &m == &BIG5P_UTF8   ? &opts.big5_utf8_module_path
                              : &m == &BIG5P_UCS2BE ? &opts.big5_ucs2_module_path
                                                    : nullptr;
    if (path == nullptr) {
        return m.path;
    }
    return path->empty() ? nullptr : path->c_str();
}

const char *module_path_for(const bulk_case &bc, const options &opts) {
    if (bc.module != &UCS2BE_BIG5P) {
        return module_path_of(*bc.module, opts);
    }
    if (!bc.transliterating) {
        return opts.module_path.c_str();
    }
#ifdef BENCH_MODULE_IDEOXLAT_PATH
    return BENCH_MODULE_IDEOXLAT_PATH;
#else
    return nullptr;
#endif
}

constexpr std::pair<const char *, bench::limit_kind> LIMIT_LOOPS[] = {
    {LIMIT_SCALAR, bench::limit_kind::scalar},
    {LIMIT_SSE2, bench::limit_kind::sse2_ascii},
    {MEMCPY, bench::limit_kind::memcpy_input},
};

// The limit loops beside the module's plain UCS-2BE rows.
void register_limit_loops(const bulk_case &bc, const char *module_path,
                          const bench::input_text &text) {
    for (const auto &[column, kind] : LIMIT_LOOPS) {
        register_conversion(bc.row, column, bench::ucs2be_big5p_limit_loop(module_path, kind),
                            text);
    }
}

// The limit loops of UTF-8 to BIG5+ beside its plain rows, with the table
// UCS-2BE%BIG5+ exports.
void register_utf8_limit_loops(const bulk_case &bc, const options &opts,
                               const bench::input_text &text) {
    for (const auto &[column, kind] : LIMIT_LOOPS) {
        register_conversion(bc.row, column, bench::utf8_big5p_limit_loop(opts.module_path, kind),
                            text);
    }
}

// The same beside the plain rows of the modules reading BIG5+.
void register_big5p_source_limit_loops(const bulk_case &bc, const bench::input_text &text) {
    for (const auto &[column, kind] : LIMIT_LOOPS) {
        register_conversion(bc.row, column, bench::big5p_source_limit_loop(bc.module->target, kind),
                            text);
    }
}

// CPython's codecs doing the row's conversion, timed by the script itself:
// one run of the interpreter a repetition.
void register_python_peer(const bulk_case &bc, const bench::input_text &text) {
    const char *target = bc.module->target;
    benchmark::RegisterBenchmark(
        (std::string(bc.row) + "/" + CPYTHON_BIG5).c_str(),
        [&text, target](benchmark::State &state) {
            size_t written = 0;
            for (auto _ : state) {
                try {
                    const bench::codec_timing timing = bench::python_codec_run(text, target);
                    state.SetIterationTime(timing.seconds);
                    written = timing.out_bytes;
                } catch (const std::exception &e) {
                    state.SkipWithError(e.what());
                    break;
                }
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.bytes.size()));
            state.counters["out_bytes"] = static_cast<double>(written);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

void register_case(const bulk_case &bc, const bench::input_text &text, const options &opts) {
    const char *module_path = module_path_for(bc, opts);
    if (module_path == nullptr) {
        fprintf(stderr, "%s left out: no variant of %s%s\n", bc.row, bc.module->name,
                bc.transliterating ? " loads ideoxlat.so.1" : "");
        return;
    }
    register_conversion(bc.row, MODULE,
                        bench::module_converter(module_path, bc.module_behaviour, bc.chunk_bytes),
                        text);
    const bool plain = bc.module_behaviour == 0 && !bc.transliterating && bc.chunk_bytes == 0;
    if (bc.module == &UCS2BE_BIG5P && plain) {
        register_limit_loops(bc, module_path, text);
    }
    if (bc.module == &UTF8_BIG5P && plain) {
        register_utf8_limit_loops(bc, opts, text);
    }
    if (reads_big5(*bc.module) && plain) {
        register_big5p_source_limit_loops(bc, text);
    }
    if (plain && bench::python_peer_available()) {
        register_python_peer(bc, text);
    }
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

// ---- Inputs --------------------------------------------------------------

// The texts of the cases, by name and encoding: UCS-2BE and UTF-8 from the
// files of prepare_inputs.pl, UTF-16 from the UTF-8 (the same characters),
// BIG5 written here by glibc from the characters of the UCS-2BE text that
// both BIG5s map.
class input_store {
  public:
    explicit input_store(const options &opts) : opts_(opts) {}

    void load(const bulk_case &bc) {
        const std::string key = key_of(bc.input, bc.module->source);
        if (texts_.count(key) != 0) {
            return;
        }
        texts_.emplace(key, read(bc.input, bc.module->source));
    }

    const bench::input_text &of(const bulk_case &bc) const {
        return texts_.at(key_of(bc.input, bc.module->source));
    }

    const bench::input_text &ucs2be(const std::string &input) {
        return loaded(input, bench::UCS2BE);
    }

    const bench::input_text &text(const std::string &input, const char *encoding) {
        return loaded(input, encoding);
    }

    // The characters of the input both BIG5s map, in order.
    const std::u16string &pure_big5_subset(const std::string &input) {
        auto found = subsets_.find(input);
        if (found == subsets_.end()) {
            found =
                subsets_.emplace(input, bench::pure_big5_subset(opts_.module_path, ucs2be(input)))
                    .first;
        }
        return found->second;
    }

  private:
    static std::string key_of(const std::string &input, const char *encoding) {
        return input + " " + encoding;
    }

    const bench::input_text &loaded(const std::string &input, const char *encoding) {
        const std::string key = key_of(input, encoding);
        if (texts_.count(key) == 0) {
            texts_.emplace(key, read(input, encoding));
        }
        return texts_.at(key);
    }

    bench::input_text read(const std::string &input, const char *encoding) {
        const std::string base = opts_.input_dir + "/" + input;
        if (std::string_view(encoding) == bench::UCS2BE) {
            return bench::read_input(input, base + ".ucs2");
        }
        if (std::string_view(encoding) == bench::UTF8) {
            return bench::read_encoded_input(input, encoding, base + ".utf8");
        }
        if (bench::has_two_byte_units(encoding)) {
            return bench::utf16_of(loaded(input, bench::UTF8), encoding);
        }
        return bench::encoded_text(input + " as BIG5", encoding,
                                   bench::glibc_big5_of(pure_big5_subset(input)));
    }

    const options &opts_;
    std::map<std::string, bench::input_text> texts_;
    std::map<std::string, std::u16string> subsets_;
};

// UCS-2BE%BIG5+ against glibc's BIG5 on the real text, then the rest of the
// family on the same characters where the build has them all.
bool check_modules(const options &opts, input_store &inputs) {
    if (!bench::module_matches_glibc(opts.module_path, inputs.ucs2be("real"))) {
        return false;
    }
    for (const family_module *m : {&UTF8_BIG5P, &BIG5P_UTF8, &BIG5P_UCS2BE}) {
        if (module_path_of(*m, opts) == nullptr) {
            printf("check: no variant of %s to check\n", m->name);
            return true;
        }
    }
    const bench::family_paths paths{module_path_of(UTF8_BIG5P, opts),
                                    module_path_of(BIG5P_UTF8, opts),
                                    module_path_of(BIG5P_UCS2BE, opts)};
    if (!bench::family_matches_glibc(paths, inputs.pure_big5_subset("real"))) {
        return false;
    }
    // The UTF-16 modules against UTF-8%BIG5+ on the very characters of its
    // text, those BIG5+ lacks included.
    for (const family_module *m : {&UTF16LE_BIG5P, &UTF16BE_BIG5P}) {
        if (m->path == nullptr) {
            printf("check: no variant of %s to check\n", m->name);
            continue;
        }
        if (!bench::module_matches_module(m->path, inputs.text("real", m->source), paths.utf8_big5p,
                                          inputs.text("real", bench::UTF8))) {
            return false;
        }
    }
    return true;
}

// ---- Summary -------------------------------------------------------------

// The module against the limit loops of its row, where they ran.
void print_limit_summary(const std::map<std::string, std::map<std::string, double>> &mb_per_s) {
    bool header = false;
    for (const bulk_case &bc : CASES) {
        auto row = mb_per_s.find(bc.row);
        if (row == mb_per_s.end()) {
            continue;
        }
        const auto &cells = row->second;
        if (cells.count(MODULE) == 0 || cells.count(LIMIT_SCALAR) == 0 ||
            cells.count(LIMIT_SSE2) == 0 || cells.count(MEMCPY) == 0) {
            continue;
        }
        if (!header) {
            printf("\nAgainst the limit loops (MB/s; module as a fraction of each loop)\n");
            printf("%-24s %11s %11s %11s %11s %11s %11s\n", "input, handling", "module",
                   "limit sc.", "limit sse2", "memcpy", "of scalar", "of sse2");
            header = true;
        }
        const double module = cells.at(MODULE);
        printf("%-24s %11.1f %11.1f %11.1f %11.1f %11.2f %11.2f\n", bc.row, module,
               cells.at(LIMIT_SCALAR), cells.at(LIMIT_SSE2), cells.at(MEMCPY),
               module / cells.at(LIMIT_SCALAR), module / cells.at(LIMIT_SSE2));
    }
}

// Each chunked row against its row of one call, column by column: above 1
// is faster in chunks.
void print_chunk_summary(const std::map<std::string, std::map<std::string, double>> &mb_per_s) {
    const char *const compared[] = {MODULE, GLIBC_BIG5, "ICU big5 convertEx"};
    bool header = false;
    for (const bulk_case &bc : CASES) {
        auto row = mb_per_s.find(bc.row);
        auto whole = bc.whole_row == nullptr ? mb_per_s.end() : mb_per_s.find(bc.whole_row);
        if (row == mb_per_s.end() || whole == mb_per_s.end()) {
            continue;
        }
        if (!header) {
            printf("\n64 KiB calls against one call (MB/s in chunks over MB/s whole)\n");
            printf("%-34s %11s %11s %11s\n", "input", "module", "glibc BIG5", "ICUx big5");
            header = true;
        }
        printf("%-34s", bc.row);
        for (const char *column : compared) {
            auto chunked = row->second.find(column);
            auto one_call = whole->second.find(column);
            if (chunked == row->second.end() || one_call == whole->second.end()) {
                printf(" %11s", "-");
            } else {
                printf(" %11.2f", chunked->second / one_call->second);
            }
        }
        printf("\n");
    }
}

// Rows of one text in two encodings: the first row's speed as a fraction of
// the second's, by the time each converter took for the whole text.
constexpr std::pair<const char *, const char *> SAME_TEXT_ROWS[] = {
    {"real utf16le", "real utf8"},
    {"real utf16be", "real utf8"},
    {"cjk utf16le", "cjk utf8"},
    {"lacking utf16le", "lacking utf8"},
};

void print_same_text_summary(const bench::results &res) {
    const char *const compared[] = {MODULE, GLIBC_BIG5, "ICU big5 convertEx"};
    bool header = false;
    for (const auto &[row, against] : SAME_TEXT_ROWS) {
        if (!header) {
            printf(
                "\nThe same text from UTF-16 and from UTF-8 (time from UTF-8 over "
                "time from the row's encoding: above 1 is faster)\n");
            printf("%-34s %11s %11s %11s\n", "rows", "module", "glibc BIG5", "ICUx big5");
            header = true;
        }
        printf("%-34s", (std::string(row) + " / " + against).c_str());
        for (const char *column : compared) {
            auto of_row = res.find(std::string(row) + "/" + column);
            auto of_against = res.find(std::string(against) + "/" + column);
            if (of_row == res.end() || of_against == res.end() ||
                of_row->second.nanoseconds_per_iteration <= 0) {
                printf(" %11s", "-");
            } else {
                printf(" %11.2f", of_against->second.nanoseconds_per_iteration /
                                      of_row->second.nanoseconds_per_iteration);
            }
        }
        printf("\n");
    }
}

void print_summary(const bench::results &res) {
    std::map<std::string, std::map<std::string, double>> mb_per_s;
    for (const auto &[name, f] : res) {
        mb_per_s[bench::row_of(name)][bench::column_of(name)] = f.bytes_per_second / BYTES_PER_MB;
    }
    printf(
        "\nInput MB/s (10^6 bytes of input per second: UCS-2BE, or UTF-8, UTF-16 or BIG5 as the "
        "row says)\n");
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
    print_limit_summary(mb_per_s);
    print_chunk_summary(mb_per_s);
    print_same_text_summary(res);
    printf(
        "ICU: ucnv_fromUChars from native UTF-16, or for BIG5 rows ucnv_toUChars to it; ICUx: "
        "ucnv_convertEx from UTF-16BE (or between the row's encodings); 950: windows-950; "
        "CPython: its big5 codec and the row's Unicode codec, the codec calls alone\n"
        "utf8 and utf16 rows: UTF-8%%BIG5+, UTF-16LE%%BIG5+ and UTF-16BE%%BIG5+ against their "
        "encoding to BIG5; big5 to rows: BIG5+%%UTF-8 and "
        "BIG5+%%UCS-2BE against BIG5 to UTF-8 and UCS-2BE; module/glibc: against glibc's BIG5\n");
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const options opts = parse_options(argc, argv);

    try {
        input_store inputs(opts);
        for (const bulk_case &bc : CASES) {
            inputs.load(bc);
        }
        if (opts.check && !check_modules(opts, inputs)) {
            return 1;
        }
        for (const bulk_case &bc : CASES) {
            register_case(bc, inputs.of(bc), opts);
        }
        bench::collecting_reporter reporter(print_summary);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        return reporter.any_error() ? 1 : 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
}
