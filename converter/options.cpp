/*
 * Turns the command line into an action and a set of options, by one getopt_long loop. Plain
 * settings go straight into the options, while the handlings of problem characters gather in a
 * behaviour_choices and are merged only after the loop, so an explicit handling beats a suffix of
 * -t wherever the two stand. A bad argument throws usage_failure, and help and version are printed
 * during parsing and end it. The scan lives in getopt's global variables, so two parses must not
 * run at once.
 */
#include "converter/options.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>

#include "converter/behaviour_bits.h"
#include "converter/failure.h"
#include "converter/messages.h"
#include "generic_iconv/icv_contract.h"

#ifndef BIG5PCONV_VERSION
// Must be a string literal, as the version answer joins it to its neighbours at compile time.
#define BIG5PCONV_VERSION "unknown"
#endif

namespace big5pconv {

namespace {

// A word the user may give to an option, and the behaviour bits it stands for.
struct named_bits {
    std::string_view name;
    unsigned bits;
};

// Words match exactly, case included. Stopping is the absence of the other bits.
constexpr named_bits ILLEGAL_CHOICES[] = {
    {"stop", 0},
    {"discard", BEH_ILLEGAL_DISCARD},
    {"replace", BEH_ILLEGAL_REPLACE},
    {"hex", BEH_ILLEGAL_TO_HEX},
};

// "stop" has no bit: the module replaces, and the converter stops there.
constexpr std::string_view MISSING_STOP = "stop";
// "stop" and "replace" both give 0, so the bits alone cannot tell them apart; parse_command_line
// records the stop in missing_stop.
constexpr named_bits MISSING_CHOICES[] = {
    {MISSING_STOP, 0},
    {"replace", 0},
    {"discard", BEH_NON_ID_DISCARD},
    {"hex", BEH_NON_ID_TO_HEX},
    {"translit", BEH_NON_ID_TRANSLIT},
};

constexpr named_bits RESTORE_CHOICES[] = {
    {"il", BEH_ILLEGAL_FROM_HEX},
    {"ni", BEH_NON_ID_FROM_HEX},
    {"both", BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX},
};

// What iconv(1)'s suffixes of -t ask for.
struct target_suffixes {
    bool translit = false;
    bool ignore = false;
};

// Long options without a short form.
enum long_only_option : int {
    // Starts above every character code, so that these values cannot collide with the short
    // options' letters in the same switch.
    OPT_ILLEGAL = 256,
    OPT_MISSING,
    OPT_RESTORE,
    OPT_MODULE,
    OPT_PROGRESS,
    OPT_NO_PROGRESS,
    OPT_BUFFER_SIZE,
    OPT_REPORT,
    OPT_HELP,
};

// The leading ':' makes a missing argument distinguishable from an unknown option.
constexpr const char SHORT_OPTIONS[] = ":f:t:o:clsvV";

// The row of nulls ends the table for getopt_long. --report takes its file only after "=": in
// "--report out.txt" the second word is an input. A long option sharing a letter with a short one
// is handled by the same case.
constexpr option LONG_OPTIONS[] = {
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"verbose", no_argument, nullptr, 'v'},
    {"silent", no_argument, nullptr, 's'},
    {"list", no_argument, nullptr, 'l'},
    {"illegal", required_argument, nullptr, OPT_ILLEGAL},
    {"missing", required_argument, nullptr, OPT_MISSING},
    {"restore", required_argument, nullptr, OPT_RESTORE},
    {"module", required_argument, nullptr, OPT_MODULE},
    {"progress", no_argument, nullptr, OPT_PROGRESS},
    {"no-progress", no_argument, nullptr, OPT_NO_PROGRESS},
    {"buffer-size", required_argument, nullptr, OPT_BUFFER_SIZE},
    {"report", optional_argument, nullptr, OPT_REPORT},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The help is one message, so that a translation may lay it out anew.
// clang-format off
constexpr const char HELP_TEXT[] = N_(
    "Usage: big5pconv [OPTION]... [FILE]...\n"
    "Convert text to BIG5+, or BIG5+ to another encoding, through the iconv\n"
    "modules of BIG5+. Reads the FILEs in order, or standard input when there is\n"
    "none or FILE is -.\n"
    "\n"
    "Encodings (exactly one of them BIG5+, also named BIG5PLUS or BIG5-PLUS):\n"
    "  -f, --from-code=ENC    encoding of the input (default, or empty: the\n"
    "                         locale's charset, UTF-8 in the C locale; a UTF-8,\n"
    "                         UTF-16BE or UTF-16LE byte-order mark starting an\n"
    "                         input names its encoding and is skipped)\n"
    "  -t, --to-code=ENC      encoding of the output (default BIG5+, or from BIG5+\n"
    "                         the locale's charset, UTF-8 in the C locale)\n"
    "                         UTF-8, UCS-2BE, UTF-16LE and UTF-16BE (UTF-16 as\n"
    "                         its mark says) meet a module as they are; any\n"
    "                         other encoding glibc's iconv knows is converted\n"
    "                         from or to UTF-8 by iconv(3); as in iconv(1), ENC\n"
    "                         may end in //TRANSLIT (--missing=translit) and\n"
    "                         //IGNORE (-c, the run failing when it dropped a\n"
    "                         character); -c, --illegal and --missing override\n"
    "                         the suffixes\n"
    "  -l, --list             list the encodings it reads and writes, and exit\n"
    "  -o, --output=FILE      write to FILE instead of standard output; FILE is\n"
    "                         replaced only when the conversion succeeds, and\n"
    "                         must be writable; a symbolic link is followed\n"
    "\n"
    "Problem characters (both directions):\n"
    "  -c                     drop illegal input and missing characters\n"
    "      --illegal=HOW      illegal input: stop (default), discard, replace (\"?\")\n"
    "                         or hex (IL--XX for each byte)\n"
    "      --missing=HOW      missing characters, which the output encoding lacks:\n"
    "                         replace (\"?\", default), stop (at the first, as\n"
    "                         iconv(1) does), discard, hex (NI--XX for each byte of\n"
    "                         the character in UCS-2BE, UTF-16 or UTF-8, as the\n"
    "                         module reads it) or translit (the BIG5+\n"
    "                         transliteration library; glibc's //TRANSLIT for\n"
    "                         encodings iconv(3) writes)\n"
    "      --restore=WHICH    turn hex escapes in the input back into the bytes\n"
    "                         they spell: il (IL--XX), ni (NI--XX) or both; may\n"
    "                         be given twice; the output must be BIG5+, UTF-8\n"
    "                         or UCS-2BE\n"
    "\n"
    "Reporting:\n"
    "  -s, --silent           no warning at the end, on standard error, of how many\n"
    "                         characters were replaced, dropped or written as\n"
    "                         the placeholder F9FE (given by default)\n"
    "  -v, --verbose          at the end, count on standard error the problem\n"
    "                         characters of each kind (replaced, dropped, escaped,\n"
    "                         transliterated, written as F9FE, byte-order marks\n"
    "                         U+FEFF dropped, illegal input)\n"
    "      --report[=FILE]    list every problem character on standard error or in\n"
    "                         FILE: input, line:column, byte offset, U+XXXX and\n"
    "                         name (or the illegal bytes), what was written; then\n"
    "                         the counts of -v\n"
    "      --progress         always show a progress bar on standard error\n"
    "      --no-progress      never show it (default: shown when standard error is\n"
    "                         a terminal and the input is long)\n"
    "\n"
    "Tuning:\n"
    "      --module=PATH      the module to load (default: FROM%TO.so of the pair\n"
    "                         in ../lib/iconv/64 beside this program)\n"
    "      --buffer-size=N    read the input N bytes at a time (default 65536)\n"
    "\n"
    "      --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Exit status: 0 on success (characters handled as asked included), 1 when the\n"
    "conversion or a file failed, 2 for a bad command line.\n");
// clang-format on

constexpr size_t MAX_BUFFER_SIZE = size_t{1} << 30;

[[noreturn]] void reject_value(const char *option_name, const char *value) {
    throw usage_failure(format_message(_("invalid argument '%s' for '--%s'"), value, option_name));
}

// Gives the bits of the first row whose name equals value. No match ends in reject_value, which
// does not return, so a result of 0 is a real choice and not a failure.
unsigned choose_bits(std::span<const named_bits> choices, const char *option_name,
                     const char *value) {
    for (const named_bits &choice : choices) {
        if (choice.name == value) {
            return choice.bits;
        }
    }
    reject_value(option_name, value);
}

size_t parse_buffer_size(const char *value) {
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // look like one of its own.
    errno = 0;
    unsigned long long size = std::strtoull(value, &end, 10);
    // Accepts 1 to 1073741824 in plain decimal digits. "64k" leaves end at the "k" and is refused.
    // The first character must be a digit because strtoull also takes leading spaces and signs,
    // and would wrap a negative number round to an unsigned one.
    if (errno != 0 || end == value || *end != '\0' || size == 0 || size > MAX_BUFFER_SIZE ||
        !std::isdigit(static_cast<unsigned char>(value[0]))) {
        reject_value("buffer-size", value);
    }
    return static_cast<size_t>(size);
}

// The long option whose code getopt_long returns as val; null for none.
const char *long_name_of(int val) {
    for (const option &known : LONG_OPTIONS) {
        // The closing row has no name and is passed over, so the result is null rather than a row
        // without text.
        if (known.name != nullptr && known.val == val) {
            return known.name;
        }
    }
    return nullptr;
}

// Names the offending argument the way getopt itself would: a long option
// by its full name when getopt_long recognised it, abbreviated or not.
[[noreturn]] void reject_option(int code, char **argv) {
    std::string argument = argv[optind - 1];
    if (argument.starts_with("--")) {
        // getopt_long sets optopt to the option's val when it knew the option but its argument was
        // missing or unwanted, and to 0 when it did not know it. So "--outp" without a value is
        // reported as "--output".
        const char *name = optopt != 0 ? long_name_of(optopt) : nullptr;
        std::string full = name != nullptr ? "--" + std::string(name) : argument;
        if (code == ':') {
            throw usage_failure(
                format_message(_("option '%s' requires an argument"), full.c_str()));
        }
        // A known name here means an argument was given to an option that takes none, as in
        // "--help=x".
        throw usage_failure(
            name != nullptr
                ? format_message(_("option '%s' doesn't allow an argument"), full.c_str())
                : format_message(_("unrecognized option '%s'"), argument.c_str()));
    }
    char letter = static_cast<char>(optopt);
    throw usage_failure(code == ':'
                            ? format_message(_("option requires an argument -- '%c'"), letter)
                            : format_message(_("invalid option -- '%c'"), letter));
}

// Flushes at once, so that a full disk or a closed output is noticed here and not lost at exit. It
// throws failure and not usage_failure, since the command line was good: the exit status is 1, not
// 2.
void print_answer(const char *text) {
    if (fputs(text, stdout) == EOF || fflush(stdout) == EOF) {
        throw failure(format_message(_("cannot write to standard output: %s"),
                                     describe_errno(errno).c_str()));
    }
}

// --illegal and --missing each hold one choice, the last one given
// winning; restore bits accumulate. A suffix of -t stands in for a handling
// no option chose.
struct behaviour_choices {
    // Empty means that no option chose, which differs from a chosen 0: --missing=replace holds 0
    // and still overrides //IGNORE.
    std::optional<unsigned> illegal;
    std::optional<unsigned> missing;
    unsigned restore = 0;
    bool missing_stop = false;
    target_suffixes suffixes;

    // Joins the choices into one word, each handling falling back on the suffixes by itself. With
    // //TRANSLIT and //IGNORE together, missing characters are transliterated and illegal input is
    // discarded; with //IGNORE alone both are discarded. Adding --illegal=hex then changes only
    // the illegal half.
    unsigned word() const {
        unsigned ignored_missing = suffixes.translit ? BEH_NON_ID_TRANSLIT
                                   : suffixes.ignore ? BEH_NON_ID_DISCARD
                                                     : 0;
        unsigned ignored_illegal = suffixes.ignore ? BEH_ILLEGAL_DISCARD : 0;
        return illegal.value_or(ignored_illegal) | missing.value_or(ignored_missing) | restore;
    }
};

// The view need not end in a null, so the lengths are compared first and strncasecmp reads no
// further than the view. Equal lengths also keep "TRANS" from matching "TRANSLIT".
bool is_suffix(std::string_view given, const char *known) {
    return given.size() == strlen(known) && strncasecmp(given.data(), known, given.size()) == 0;
}

// Takes iconv(1)'s //TRANSLIT and //IGNORE off to_code, in any order and
// case, also written //TRANSLIT,IGNORE; an empty suffix means nothing. glibc
// ignores any other; it is refused here, so that a misspelt one is seen.
target_suffixes split_target(std::string &to_code) {
    // For "UTF-8//translit,IGNORE" both flags are set and to_code becomes "UTF-8". A bare
    // "//IGNORE" leaves to_code empty, which later selects the default output encoding.
    target_suffixes found;
    size_t start = to_code.find("//");
    if (start == std::string::npos) {
        return found;
    }
    // rest looks into this copy, because erasing from to_code would cut the text away under it.
    // The error message also quotes the target as it was given.
    std::string whole = to_code;
    std::string_view rest = std::string_view(whole).substr(start + 2);
    to_code.erase(start);
    while (!rest.empty()) {
        // Splitting at single characters makes "TRANSLIT//IGNORE" three pieces, the middle one
        // empty and passed over.
        size_t end = rest.find_first_of("/,");
        std::string_view suffix = rest.substr(0, end);
        if (is_suffix(suffix, "TRANSLIT")) {
            found.translit = true;
        } else if (is_suffix(suffix, "IGNORE")) {
            found.ignore = true;
        } else if (!suffix.empty()) {
            throw usage_failure(format_message(
                _("unknown suffix '//%s' in '%s': iconv(1)'s //TRANSLIT and //IGNORE are known"),
                std::string(suffix).c_str(), whole.c_str()));
        }
        // npos needs its own case: npos + 1 wraps to 0, and the last suffix would be read again
        // without end.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return found;
}

}  // namespace

command_line parse_command_line(int argc, char **argv) {
    command_line parsed;
    options &opts = parsed.opts;
    behaviour_choices choices;
    // Silences getopt's own messages, since reject_option words them; optind restarts the scan at
    // the first argument.
    opterr = 0;
    optind = 1;
    int code;
    while ((code = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr)) != -1) {
        switch (code) {
            case 'f':
                opts.from_code = optarg;
                break;
            case 't':
                opts.to_code = optarg;
                // The suffixes are replaced as a whole, so with "-t UTF-8//IGNORE -t UTF-8" the
                // last target wins and nothing is ignored.
                choices.suffixes = split_target(opts.to_code);
                break;
            case 'o':
                // An empty path stands for standard output in the options, so one given by the
                // user must not pass for it.
                if (*optarg == '\0') {
                    reject_value("output", optarg);
                }
                opts.output_path = optarg;
                break;
            case 'c':
                // Acts as both --illegal=discard and --missing=discard, later ones of which still
                // override it. The stop flag is cleared so that an earlier --missing=stop does not
                // survive.
                choices.illegal = BEH_ILLEGAL_DISCARD;
                choices.missing = BEH_NON_ID_DISCARD;
                choices.missing_stop = false;
                break;
            case 'v':
                opts.verbose = true;
                break;
            case 's':
                opts.silent = true;
                break;
            case 'l':
                // Parsing goes on, so a bad option after -l is still refused and a later --help
                // takes over.
                parsed.what = command_line::action::list;
                break;
            case OPT_ILLEGAL:
                choices.illegal = choose_bits(ILLEGAL_CHOICES, "illegal", optarg);
                break;
            case OPT_MISSING:
                choices.missing = choose_bits(MISSING_CHOICES, "missing", optarg);
                // Compares text, not pointers, as MISSING_STOP is a string_view. Assigned for
                // every --missing, so a later choice also takes back an earlier stop.
                choices.missing_stop = optarg == MISSING_STOP;
                break;
            case OPT_RESTORE:
                // Bits add up: "il" and then "ni" equals "both".
                choices.restore |= choose_bits(RESTORE_CHOICES, "restore", optarg);
                break;
            case OPT_MODULE:
                if (*optarg == '\0') {
                    reject_value("module", optarg);
                }
                opts.module_path = optarg;
                break;
            case OPT_PROGRESS:
                opts.progress = progress_mode::always;
                break;
            case OPT_NO_PROGRESS:
                opts.progress = progress_mode::never;
                break;
            case OPT_BUFFER_SIZE:
                opts.buffer_size = parse_buffer_size(optarg);
                break;
            case OPT_REPORT:
                // optarg is null for a bare --report, which is stored as an empty path;
                // "--report=" would look the same and is refused.
                if (optarg != nullptr && *optarg == '\0') {
                    reject_value("report", optarg);
                }
                opts.report = true;
                opts.report_path = optarg != nullptr ? optarg : "";
                break;
            case OPT_HELP:
                // Returns at once: later arguments are not looked at, and the options stay without
                // their merged behaviour.
                print_answer(_(HELP_TEXT));
                parsed.what = command_line::action::done;
                return parsed;
            case 'V':
                print_answer("big5pconv " BIG5PCONV_VERSION "\n");
                parsed.what = command_line::action::done;
                return parsed;
            default:
                reject_option(code, argv);
        }
    }
    // word() joins the two with a bitwise or, so a shared bit would let one handling change the
    // other.
    static_assert((ILLEGAL_BITS & MISSING_BITS) == 0, "the two handlings are independent");
    opts.behaviour = choices.word();
    opts.stop_at_non_identical = choices.missing_stop;
    // Follows the suffix alone: -c by itself drops characters without failing the run, while
    // //IGNORE keeps this set even when an option overrides its handling.
    opts.drops_fail = choices.suffixes.ignore;
    // Must be taken before the locale's charset is filled in for an empty from_code. An explicitly
    // empty -f counts as none.
    opts.marks_name_encoding = opts.from_code.empty();
    // GNU getopt moves the operands behind the options as it scans, so what is left from optind on
    // is the inputs, in the order given. None at all means standard input.
    opts.inputs.assign(argv + optind, argv + argc);
    return parsed;
}

}  // namespace big5pconv
