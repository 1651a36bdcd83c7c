// A console reporter that also keeps each benchmark's figures, so that a
// program can print its own summary once every benchmark has run.
#ifndef BENCH_COLLECTING_REPORTER_H
#define BENCH_COLLECTING_REPORTER_H

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct figures {
    double bytes_per_second = 0;
    double nanoseconds_per_iteration = 0;
};

// By benchmark name; the median when repetitions were asked for.
using results = std::map<std::string, figures>;

class collecting_reporter : public benchmark::ConsoleReporter {
  public:
    using summary_printer = std::function<void(const results &)>;

    explicit collecting_reporter(summary_printer print_summary);

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

    bool any_error() const { return errors_ > 0; }

  private:
    summary_printer print_summary_;
    results results_;
    int errors_ = 0;
};

// Benchmark names are "<row>/<column>".
std::string row_of(const std::string &name);
std::string column_of(const std::string &name);

}  // namespace bench

#endif  // BENCH_COLLECTING_REPORTER_H
