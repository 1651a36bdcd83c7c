// big5pconv: converts text to BIG5+ and BIG5+ to other encodings through the
// exported entry points of the family's modules, following iconv(1)'s
// conventions.
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "converter/conversion_plan.h"
#include "converter/encoding_list.h"
#include "converter/failure.h"
#include "converter/input_file.h"
#include "converter/input_pipelines.h"
#include "converter/options.h"
#include "converter/output_file.h"
#include "converter/progress_bar.h"
#include "converter/source_encoding.h"
#include "converter/target_encoder.h"
#include "loader/icv_loader.h"

#ifndef BIG5PCONV_MODULE_DIR_FROM_BIN
#error "BIG5PCONV_MODULE_DIR_FROM_BIN: the modules' folder relative to the program's folder"
#endif

namespace big5pconv {

namespace {

constexpr int EXIT_USAGE = 2;
constexpr const char *OUT_OF_MEMORY = "out of memory";

void report(const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM_NAME, message.c_str());
}

// The build tree and the installed tree both keep the modules at the same
// place relative to the program.
std::string module_beside_program(const std::string &module_file) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw failure("cannot find where the program is: " + error.message());
    }
    return (program.parent_path() / BIG5PCONV_MODULE_DIR_FROM_BIN / module_file)
        .lexically_normal()
        .string();
}

std::vector<std::string> input_names(const options &opts) {
    return opts.inputs.empty() ? std::vector<std::string>{"-"} : opts.inputs;
}

// Unknown as soon as one input's size is (a pipe, a terminal).
std::optional<uint64_t> total_input_size(const std::vector<std::string> &names) {
    uint64_t total = 0;
    for (const std::string &name : names) {
        std::optional<uint64_t> size = input_size(name);
        if (!size) {
            return std::nullopt;
        }
        total += *size;
    }
    return total;
}

std::unique_ptr<output_file> open_output(const options &opts) {
    return opts.output_path.empty() ? std::make_unique<output_file>()
                                    : std::make_unique<output_file>(opts.output_path);
}

void report_non_identical(uint64_t count, const std::string &target) {
    report(std::to_string(count) + (count == 1 ? " character" : " characters") +
           " replaced (not in " + target + ")");
}

// Converts every input in order. An input that cannot be opened is skipped:
// the others are still converted and written, and the run fails, as in
// iconv(1), which leaves the output alone when no input opened. Any other
// failure ends the run, and the output is put in place only when it did not.
int convert_inputs(const options &opts, const conversion_plan &plan) {
    icv::module module(opts.module_path.empty() ? module_beside_program(plan.module_file)
                                                : opts.module_path);
    icv::descriptor cd = module.open(static_cast<int>(plan.module_behaviour));
    std::vector<std::string> names = input_names(opts);
    std::optional<uint64_t> total = total_input_size(names);
    std::unique_ptr<output_file> out = open_output(opts);
    std::optional<target_encoder> encoder;
    if (!plan.encode_to.empty()) {
        encoder.emplace(plan.encode_to, plan.missing, *out, opts.buffer_size);
    }
    progress_bar bar(wants_progress_bar(opts.progress, total), total);
    byte_sink &converted = encoder ? static_cast<byte_sink &>(*encoder) : *out;

    bool every_input_read = true;
    bool any_input_opened = false;
    std::optional<input_pipelines> conversion;
    try {
        conversion.emplace(cd, converted, bar, opts);
        for (const std::string &name : names) {
            try {
                input_file in(name);
                any_input_opened = true;
                conversion->convert_file(in);
            } catch (const input_open_failure &skipped) {
                bar.make_way();
                report(skipped.what());
                every_input_read = false;
            }
        }
    } catch (const failure &stop) {
        bar.make_way();
        report(stop.what());
        return EXIT_FAILURE;
    }
    bar.finish();
    if (!any_input_opened) {
        return EXIT_FAILURE;
    }
    out->commit();
    if (opts.verbose) {
        report_non_identical(conversion->non_identical() + (encoder ? encoder->non_identical() : 0),
                             plan.target_name);
    }
    return every_input_read ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Without -f, the locale names the input's encoding.
options with_locale_defaults(options opts) {
    if (opts.from_code.empty()) {
        opts.from_code = locale_charset();
    }
    return opts;
}

int run(int argc, char **argv) {
    command_line parsed;
    conversion_plan plan;
    try {
        parsed = parse_command_line(argc, argv);
        if (parsed.what == command_line::action::done) {
            return EXIT_SUCCESS;
        }
        if (parsed.what == command_line::action::list) {
            print_encoding_list();
            return EXIT_SUCCESS;
        }
        parsed.opts = with_locale_defaults(parsed.opts);
        plan = plan_conversion(parsed.opts);
    } catch (const usage_failure &bad) {
        report(bad.what());
        fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM_NAME);
        return EXIT_USAGE;
    } catch (const failure &unanswered) {
        report(unanswered.what());
        return EXIT_FAILURE;
    } catch (const std::bad_alloc &) {
        report(OUT_OF_MEMORY);
        return EXIT_FAILURE;
    }
    try {
        return convert_inputs(parsed.opts, plan);
    } catch (const std::bad_alloc &) {
        report(OUT_OF_MEMORY);
        return EXIT_FAILURE;
    } catch (const std::exception &stop) {
        report(stop.what());
        return EXIT_FAILURE;
    }
}

}  // namespace

}  // namespace big5pconv

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    return big5pconv::run(argc, argv);
}
