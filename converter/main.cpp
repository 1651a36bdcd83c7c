// big5pconv: converts text to BIG5+ and BIG5+ to other encodings through the
// exported entry points of the family's modules, following iconv(1)'s
// conventions.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "converter/behaviour_bits.h"
#include "converter/conversion_plan.h"
#include "converter/encoding_list.h"
#include "converter/encoding_names.h"
#include "converter/failure.h"
#include "converter/input_file.h"
#include "converter/input_pipelines.h"
#include "converter/messages.h"
#include "converter/module_location.h"
#include "converter/options.h"
#include "converter/output_file.h"
#include "converter/problem_report.h"
#include "converter/progress_bar.h"
#include "converter/report_destination.h"
#include "converter/source_encoding.h"
#include "converter/target_encoder.h"
#include "loader/icv_loader.h"

namespace big5pconv {

namespace {

// Kept apart from EXIT_FAILURE so that scripts can tell a bad command line from a failed
// conversion.
constexpr int EXIT_USAGE = 2;
constexpr const char *OUT_OF_MEMORY = N_("out of memory");

void report(const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM_NAME, message.c_str());
}

std::vector<std::string> input_names(const options &opts) {
    // With no operands the single name "-" stands for standard input, so later code need not treat
    // an empty list specially.
    return opts.inputs.empty() ? std::vector<std::string>{"-"} : opts.inputs;
}

// Incomplete as soon as one input's size is unknown (a pipe, a terminal, a
// missing file).
input_extent measure_inputs(const std::vector<std::string> &names) {
    input_extent extent;
    for (const std::string &name : names) {
        std::optional<uint64_t> size = input_size(name);
        if (size) {
            extent.known_bytes += *size;
        } else {
            // The sizes that are known are still added up: a 100-byte file and a pipe give 100
            // known bytes and an incomplete extent.
            extent.complete = false;
        }
    }
    return extent;
}

std::unique_ptr<output_file> open_output(const options &opts) {
    return opts.output_path.empty() ? std::make_unique<output_file>()
                                    : std::make_unique<output_file>(opts.output_path);
}

// Reports what //IGNORE dropped, if anything: the run then fails at its
// end, as iconv(1)'s does.
bool report_drops(const problem_report &problems) {
    uint64_t dropped =
        problems.count(problem_kind::dropped) + problems.count(problem_kind::illegal_dropped);
    if (dropped == 0) {
        return false;
    }
    report(
        format_message(ngettext("%llu character could not be converted and was dropped",
                                "%llu characters could not be converted and were dropped", dropped),
                       static_cast<unsigned long long>(dropped)));
    return true;
}

// Report lines on standard error would break into a progress bar drawn there.
progress_mode progress_beside(const options &opts, const report_destination &lines) {
    // Only the automatic mode gives way; an explicit --progress keeps its bar even beside report
    // lines.
    return lines.is_standard_error() && opts.progress == progress_mode::automatic
               ? progress_mode::never
               : opts.progress;
}

// The counts by kind are kept for -v, --report and //IGNORE, for a stop at the first
// character non-identical in BIG5+, and for the warning of characters lost when illegal
// input is dropped or replaced, which the module does not count.
bool keeps_problem_report(const options &opts, const conversion_plan &plan) {
    bool illegal_lost = (opts.behaviour & (BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE)) != 0;
    bool stops_in_module = plan.missing == missing_handling::stop && plan.encode_to.empty();
    return opts.report || opts.verbose || opts.drops_fail || stops_in_module ||
           (illegal_lost && !opts.silent);
}

// The warning without -v or --report, unless -s: one line, when anything
// was lost.
std::string warning_of_lost(uint64_t lost) {
    if (lost == 0) {
        return "";
    }
    return std::string(PROGRAM_NAME) + ": " +
           format_message(ngettext("%llu character replaced, dropped or written as the "
                                   "placeholder F9FE; --report lists it",
                                   "%llu characters replaced, dropped or written as the "
                                   "placeholder F9FE; --report lists them",
                                   lost),
                          static_cast<unsigned long long>(lost)) +
           "\n";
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
    std::unique_ptr<output_file> out = open_output(opts);
    std::optional<target_encoder> encoder;
    if (!plan.encode_to.empty()) {
        encoder.emplace(plan.encode_to, plan.missing, *out, opts.buffer_size);
    }
    report_destination report_lines(opts);
    progress_bar bar(progress_beside(opts, report_lines), measure_inputs(names));
    byte_sink &converted = encoder ? static_cast<byte_sink &>(*encoder) : *out;
    std::optional<problem_report> problems;
    if (keeps_problem_report(opts, plan)) {
        problems.emplace(report_lines.file(), plan.module_reads, plan.module_writes,
                         plan.target_name);
        if (encoder) {
            encoder->report_to(*problems);
        }
    }

    bool every_input_read = true;
    bool any_input_opened = false;
    std::optional<input_pipelines> conversion;
    try {
        conversion.emplace(cd, plan.module_file, converted, bar, opts);
        if (problems) {
            report_settings settings{&*problems, encoder && problems->lists_characters()};
            settings.stop_at_non_identical =
                plan.missing == missing_handling::stop && plan.encode_to.empty();
            settings.illegal = illegal_handling_of(plan.module_behaviour);
            settings.missing = missing_handling_of(plan.module_behaviour);
            settings.restoring = (plan.module_behaviour & RESTORE_BITS) != 0;
            conversion->report_to(settings);
        }
        for (const std::string &name : names) {
            try {
                input_file in(name);
                any_input_opened = true;
                if (problems) {
                    problems->start_file(name);
                }
                conversion->convert_file(in);
            } catch (const input_open_failure &skipped) {
                bar.make_way();
                report(skipped.what());
                every_input_read = false;
            }
        }
    } catch (const failure &stop) {
        bar.make_way();
        if (encoder) {
            encoder->write_before_stop();
        }
        report(stop.what());
        return EXIT_FAILURE;
    }
    bar.finish();
    if (!any_input_opened) {
        return EXIT_FAILURE;
    }
    uint64_t non_identical = conversion->non_identical() + (encoder ? encoder->non_identical() : 0);
    std::string summary = problems ? problems->summary(non_identical) : "";
    bool summary_on_standard_error = report_lines.is_standard_error();
    // //IGNORE's own message tells what it dropped.
    bool tells_drops = opts.drops_fail && (problems->count(problem_kind::dropped) +
                                           problems->count(problem_kind::illegal_dropped)) != 0;
    // Nothing that can fail is left once the output is in place.
    std::string after_commit;
    if (opts.verbose && !summary_on_standard_error) {
        after_commit = summary;
    } else if (!opts.verbose && !opts.report && !opts.silent && !tells_drops) {
        after_commit =
            warning_of_lost((plan.non_identical_loses() ? non_identical : 0) +
                            (problems ? problems->uncounted_lost() : conversion->placeholders()));
    }
    // A report that cannot be written whole fails the run before the output
    // is put in place.
    report_lines.write_and_close(summary);
    out->commit();
    fputs(after_commit.c_str(), stderr);
    if (opts.drops_fail && report_drops(*problems)) {
        return EXIT_FAILURE;
    }
    return every_input_read ? EXIT_SUCCESS : EXIT_FAILURE;
}

std::string load_failure_message(const icv::load_failure &unloaded) {
    const char *path = unloaded.path.c_str();
    switch (unloaded.why) {
        case icv::load_failure::reason::not_a_regular_file:
            return format_message(_("cannot load module '%s': not a regular file"), path);
        case icv::load_failure::reason::lacks_entry_point:
            return format_message(_("module '%s' lacks the function %s"), path,
                                  unloaded.detail.c_str());
        case icv::load_failure::reason::cannot_open:
        case icv::load_failure::reason::not_loadable:
            break;
    }
    return format_message(_("cannot load module '%s': %s"), path, unloaded.detail.c_str());
}

// Without -f, the locale names the input's encoding; without -t, the
// output is BIG5+, or the locale's charset when the input is BIG5+, as
// iconv(1) writes the locale's.
options with_locale_defaults(options opts) {
    if (opts.from_code.empty()) {
        opts.from_code = locale_charset();
    }
    if (opts.to_code.empty()) {
        opts.to_code = names_big5plus(opts.from_code) ? locale_charset() : BIG5PLUS_NAME;
    }
    return opts;
}

int run(int argc, char **argv) {
    use_environment_locale();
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
        fprintf(stderr, _("Try '%s --help' for more information.\n"), PROGRAM_NAME);
        return EXIT_USAGE;
    } catch (const failure &unanswered) {
        report(unanswered.what());
        return EXIT_FAILURE;
    } catch (const std::bad_alloc &) {
        report(_(OUT_OF_MEMORY));
        return EXIT_FAILURE;
    }
    try {
        return convert_inputs(parsed.opts, plan);
    } catch (const icv::load_failure &unloaded) {
        report(load_failure_message(unloaded));
        return EXIT_FAILURE;
    } catch (const std::bad_alloc &) {
        report(_(OUT_OF_MEMORY));
        return EXIT_FAILURE;
    } catch (const std::exception &stop) {
        report(stop.what());
        return EXIT_FAILURE;
    }
}

}  // namespace

}  // namespace big5pconv

int main(int argc, char **argv) {
    return big5pconv::run(argc, argv);
}
