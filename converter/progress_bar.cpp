#include "converter/progress_bar.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "converter/failure.h"

namespace big5pconv {

namespace {

constexpr int BAR_WIDTH = 30;
constexpr double MIB = 1024.0 * 1024.0;

void write_to_terminal(const std::string &text) {
    // A bar that cannot be drawn is no reason to stop converting.
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

uint64_t percent_of(uint64_t done, uint64_t total) {
    return total == 0 ? 100 : std::min<uint64_t>(100, done * 100 / total);
}

std::string bar_line(uint64_t done, uint64_t total) {
    uint64_t percent = percent_of(done, total);
    int filled = static_cast<int>(percent * BAR_WIDTH / 100);
    char line[160];
    snprintf(line, sizeof line, "\r%s: [%s%s] %3u%% %.1f of %.1f MiB", PROGRAM_NAME,
             std::string(filled, '#').c_str(), std::string(BAR_WIDTH - filled, ' ').c_str(),
             static_cast<unsigned>(percent), done / MIB, total / MIB);
    return line;
}

std::string count_line(uint64_t done) {
    char line[80];
    snprintf(line, sizeof line, "\r%s: %.1f MiB read", PROGRAM_NAME, done / MIB);
    return line;
}

}  // namespace

bool wants_progress_bar(progress_mode mode, std::optional<uint64_t> total_bytes) {
    switch (mode) {
        case progress_mode::always:
            return true;
        case progress_mode::never:
            return false;
        case progress_mode::automatic:
            break;
    }
    return isatty(STDERR_FILENO) && total_bytes && *total_bytes >= LONG_INPUT_BYTES;
}

progress_bar::progress_bar(bool shown, std::optional<uint64_t> total_bytes)
    : shown_(shown), total_(total_bytes) {}

uint64_t progress_bar::shown_step() const {
    return total_ ? percent_of(done_, *total_) : static_cast<uint64_t>(done_ / MIB);
}

void progress_bar::draw() {
    write_to_terminal(total_ ? bar_line(done_, std::max(done_, *total_)) : count_line(done_));
    drawn_step_ = shown_step();
    line_open_ = true;
}

void progress_bar::advance(uint64_t bytes) {
    done_ += bytes;
    if (shown_ && drawn_step_ != shown_step()) {
        draw();
    }
}

void progress_bar::finish() {
    if (!shown_) {
        return;
    }
    if (total_) {
        total_ = done_;
    }
    draw();
    make_way();
}

void progress_bar::make_way() {
    if (line_open_) {
        write_to_terminal("\n");
        line_open_ = false;
    }
}

}  // namespace big5pconv
