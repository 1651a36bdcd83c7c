// The command line of big5pconv.
#ifndef CONVERTER_OPTIONS_H
#define CONVERTER_OPTIONS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace big5pconv {

enum class progress_mode { automatic, always, never };

constexpr size_t DEFAULT_BUFFER_SIZE = 64 * 1024;

struct options {
    std::string from_code;    // empty: the locale's charset, as in iconv(1)
    std::string to_code;      // empty: BIG5+, or the locale's charset from BIG5+
    std::string output_path;  // empty: standard output
    std::string module_path;  // empty: the module installed beside the program
    unsigned behaviour = 0;   // the module's behaviour word
    // -t ENC//IGNORE: a run that dropped characters ends in failure, as
    // iconv(1)'s does.
    bool drops_fail = false;
    // Without -f, an input's byte-order mark names its encoding.
    bool marks_name_encoding = false;
    bool verbose = false;
    bool silent = false;  // -s: no warning of characters lost
    // --missing=stop: the first non-identical character ends the run.
    bool stop_at_non_identical = false;
    bool report = false;      // --report: every problem character
    std::string report_path;  // empty: standard error
    progress_mode progress = progress_mode::automatic;
    size_t buffer_size = DEFAULT_BUFFER_SIZE;
    std::vector<std::string> inputs;  // empty: standard input
};

// What the command line asks for: a conversion, the list of encodings, or
// an answer already printed.
struct command_line {
    enum class action { convert, list, done } what = action::convert;
    options opts;
};

// Parses argv; prints --help and --version itself. Throws usage_failure, or
// failure when that printing fails.
command_line parse_command_line(int argc, char **argv);

}  // namespace big5pconv

#endif  // CONVERTER_OPTIONS_H
