// A progress bar on standard error, redrawn in place, fitted to the
// terminal's width.
#ifndef CONVERTER_PROGRESS_BAR_H
#define CONVERTER_PROGRESS_BAR_H

#include <signal.h>
#include <stdint.h>

#include <chrono>
#include <optional>
#include <string>

#include "converter/options.h"

namespace big5pconv {

// Inputs shorter than this convert too fast for a bar to be worth drawing.
constexpr uint64_t LONG_INPUT_BYTES = uint64_t{8} << 20;

// What is known of the inputs' length before any of them is read.
struct input_extent {
    uint64_t known_bytes = 0;  // of the inputs whose size is known
    bool complete = true;      // false: an input is unsized (a pipe) or cannot be looked at
};

class progress_bar {
  public:
    // Drawn as the mode asks; automatically, on a terminal once the inputs
    // are known to be long or that much has been read. Without the complete
    // extent the bar shows bytes and rate, not a percentage.
    progress_bar(progress_mode mode, input_extent extent);
    progress_bar(const progress_bar &) = delete;
    progress_bar &operator=(const progress_bar &) = delete;
    ~progress_bar();

    void advance(uint64_t bytes);
    // Draws the final state and ends the bar's line.
    void finish();
    // Ends the bar's line so that a message can follow on a line of its own.
    void make_way();

  private:
    using clock = std::chrono::steady_clock;

    bool due(clock::time_point now) const;
    void draw(clock::time_point now);
    std::string line(size_t columns, clock::time_point now) const;
    std::optional<uint64_t> percent() const;

    bool allowed_;
    bool shown_;
    std::optional<uint64_t> total_;
    uint64_t done_ = 0;
    clock::time_point started_;
    std::optional<clock::time_point> drawn_at_;
    std::optional<uint64_t> drawn_percent_;
    size_t drawn_width_ = 0;
    size_t columns_;
    bool line_open_ = false;
    bool watches_resize_ = false;
    struct sigaction previous_resize_action_ {};
};

}  // namespace big5pconv

#endif  // CONVERTER_PROGRESS_BAR_H
