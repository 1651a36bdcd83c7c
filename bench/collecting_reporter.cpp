/*
 * Keeps the rate and time of each benchmark while the console report is printed as usual.
 * ReportRuns fills results_ as the library delivers runs, and Finalize hands the map to the
 * summary function once at the end. That function can split the keys into table cells with row_of
 * and column_of.
 */
#include "bench/collecting_reporter.h"

#include <unistd.h>

#include <utility>

namespace bench {

namespace {

constexpr double NANOSECONDS_PER_SECOND = 1e9;
const char *const MEDIAN = "median";

figures figures_of(const benchmark::BenchmarkReporter::Run &run) {
    figures f;
    auto rate = run.counters.find("bytes_per_second");
    if (rate != run.counters.end()) {
        f.bytes_per_second = rate->second.value;
    }
    // The adjusted time is per iteration in the run's own unit: 2.5 ms / 1e3 * 1e9 gives 2.5e6 ns.
    f.nanoseconds_per_iteration = run.GetAdjustedRealTime() /
                                  benchmark::GetTimeUnitMultiplier(run.time_unit) *
                                  NANOSECONDS_PER_SECOND;
    return f;
}

}  // namespace

// Colour only on a terminal: the reporter is ours, so --benchmark_color does
// not reach it.
collecting_reporter::collecting_reporter(summary_printer print_summary)
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular),
      print_summary_(std::move(print_summary)) {}

void collecting_reporter::ReportRuns(const std::vector<Run> &runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred) {
            ++errors_;
            continue;
        }
        // function_name leaves out suffixes such as "/real_time", so the key stays
        // "<row>/<column>".
        const std::string &name = run.run_name.function_name;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == MEDIAN;
        // Repetitions share one key and overwrite each other; the median, reported after them, is
        // what remains.
        if (run.run_type == Run::RT_Iteration || median) {
            results_[name] = figures_of(run);
        }
    }
}

void collecting_reporter::Finalize() {
    ConsoleReporter::Finalize();
    print_summary_(results_);
}

std::string row_of(const std::string &name) {
    // Splitting at the last slash lets a row name contain slashes itself.
    return name.substr(0, name.rfind('/'));
}

std::string column_of(const std::string &name) {
    return name.substr(name.rfind('/') + 1);
}

}  // namespace bench
