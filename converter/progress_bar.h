// A progress bar on standard error, redrawn in place.
#ifndef CONVERTER_PROGRESS_BAR_H
#define CONVERTER_PROGRESS_BAR_H

#include <stdint.h>

#include <optional>

#include "converter/options.h"

namespace big5pconv {

// Inputs shorter than this convert too fast for a bar to be worth drawing.
constexpr uint64_t LONG_INPUT_BYTES = uint64_t{8} << 20;

// Whether to draw: as asked, or when standard error is a terminal and the
// input is known to be long.
bool wants_progress_bar(progress_mode mode, std::optional<uint64_t> total_bytes);

class progress_bar {
  public:
    // total_bytes unknown (a pipe): the bar shows a byte count instead.
    progress_bar(bool shown, std::optional<uint64_t> total_bytes);

    void advance(uint64_t bytes);
    // Draws the final state and ends the bar's line.
    void finish();
    // Ends the bar's line so that a message can follow on a line of its own.
    void make_way();

  private:
    // What the drawing shows: the percentage, or the MiB read.
    uint64_t shown_step() const;
    void draw();

    bool shown_;
    std::optional<uint64_t> total_;
    uint64_t done_ = 0;
    std::optional<uint64_t> drawn_step_;
    bool line_open_ = false;
};

}  // namespace big5pconv

#endif  // CONVERTER_PROGRESS_BAR_H
