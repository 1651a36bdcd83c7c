#include "converter/progress_bar.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

constexpr size_t DEFAULT_COLUMNS = 80;
constexpr size_t MIN_BAR_WIDTH = 10;
constexpr size_t MAX_BAR_WIDTH = 40;
// Rate and time left move on even when the percentage does not.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);

// Set by SIGWINCH; the next update measures the terminal again.
volatile sig_atomic_t terminal_resized = 0;

void note_resize(int) {
    terminal_resized = 1;
}

void write_to_terminal(const std::string &text) {
    // A bar that cannot be drawn is no reason to stop converting.
    ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
}

// Standard error's terminal, else $COLUMNS, else the usual 80.
size_t terminal_columns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    const char *columns = getenv("COLUMNS");
    if (columns != nullptr) {
        long asked = strtol(columns, nullptr, 10);
        if (asked > 0) {
            return static_cast<size_t>(asked);
        }
    }
    return DEFAULT_COLUMNS;
}

// Walks the characters of text in the locale's encoding, each with its
// width in columns; a byte that is no character counts as one column.
template <typename Visit>
void for_each_character(const std::string &text, Visit visit) {
    mbstate_t state{};
    size_t at = 0;
    while (at < text.size()) {
        wchar_t c;
        size_t length = mbrtowc(&c, text.data() + at, text.size() - at, &state);
        size_t width = 1;
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
            state = mbstate_t{};
            length = 1;
        } else {
            length = std::max<size_t>(length, 1);
            int columns = wcwidth(c);
            width = columns > 0 ? static_cast<size_t>(columns) : 0;
        }
        if (!visit(at, length, width)) {
            return;
        }
        at += length;
    }
}

size_t display_width(const std::string &text) {
    size_t width = 0;
    for_each_character(text, [&width](size_t, size_t, size_t columns) {
        width += columns;
        return true;
    });
    return width;
}

// The longest start of text that fits in the columns.
std::string cut_to(const std::string &text, size_t columns) {
    size_t width = 0;
    size_t end = 0;
    for_each_character(text, [&](size_t at, size_t length, size_t character_columns) {
        if (width + character_columns > columns) {
            return false;
        }
        width += character_columns;
        end = at + length;
        return true;
    });
    return text.substr(0, end);
}

struct unit {
    const char *name;
    double bytes;
};

constexpr unit UNITS[] = {
    {"B", 1},
    {"KiB", 1024.0},
    {"MiB", 1024.0 * 1024},
    {"GiB", 1024.0 * 1024 * 1024},
    {"TiB", 1024.0 * 1024 * 1024 * 1024},
};

// The largest unit the amount reaches.
const unit &unit_for(double bytes) {
    const unit *chosen = &UNITS[0];
    for (const unit &u : UNITS) {
        if (bytes >= u.bytes) {
            chosen = &u;
        }
    }
    return *chosen;
}

// A tenth only below 100, so that the figures stay short.
std::string number_in(double bytes, const unit &u) {
    double value = bytes / u.bytes;
    return format_message(u.bytes == 1 || value >= 100 ? "%.0f" : "%.1f", value);
}

std::string amount(double bytes) {
    const unit &u = unit_for(bytes);
    return number_in(bytes, u) + " " + u.name;
}

std::string clock_time(double seconds) {
    auto whole = static_cast<unsigned long long>(seconds + 0.5);
    if (whole >= 3600) {
        return format_message("%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    }
    return format_message("%llu:%02llu", whole / 60, whole % 60);
}

// The first of the candidates, richest first, that fits.
std::string first_fitting(const std::vector<std::string> &candidates, size_t columns) {
    for (const std::string &candidate : candidates) {
        if (display_width(candidate) <= columns) {
            return candidate;
        }
    }
    return cut_to(candidates.back(), columns);
}

std::string joined(std::initializer_list<std::string> parts, const std::string &separator) {
    std::string all;
    for (const std::string &part : parts) {
        all += all.empty() ? part : separator + part;
    }
    return all;
}

}  // namespace

progress_bar::progress_bar(progress_mode mode, input_extent extent)
    : allowed_(mode == progress_mode::always ||
               (mode == progress_mode::automatic && isatty(STDERR_FILENO))),
      shown_(mode == progress_mode::always || (allowed_ && extent.known_bytes >= LONG_INPUT_BYTES)),
      total_(extent.complete ? std::optional<uint64_t>(extent.known_bytes) : std::nullopt),
      started_(clock::now()),
      columns_(terminal_columns()) {
    if (allowed_ && isatty(STDERR_FILENO)) {
        struct sigaction on_resize {};
        on_resize.sa_handler = note_resize;
        sigemptyset(&on_resize.sa_mask);
        // Reads and writes of the conversion go on through a resize.
        on_resize.sa_flags = SA_RESTART;
        watches_resize_ = sigaction(SIGWINCH, &on_resize, &previous_resize_action_) == 0;
    }
}

progress_bar::~progress_bar() {
    if (watches_resize_) {
        sigaction(SIGWINCH, &previous_resize_action_, nullptr);
    }
}

std::optional<uint64_t> progress_bar::percent() const {
    if (!total_) {
        return std::nullopt;
    }
    return *total_ == 0 ? 100 : std::min<uint64_t>(100, done_ * 100 / *total_);
}

bool progress_bar::due(clock::time_point now) const {
    return !drawn_at_ || terminal_resized || percent() != drawn_percent_ ||
           now - *drawn_at_ >= REDRAW_INTERVAL;
}

std::string progress_bar::line(size_t columns, clock::time_point now) const {
    double seconds = std::chrono::duration<double>(now - started_).count();
    std::optional<double> rate;
    if (seconds > 0 && done_ > 0) {
        rate = static_cast<double>(done_) / seconds;
    }
    // TRANSLATORS: between the parts of the progress bar's line.
    std::string separator = _(", ");
    // TRANSLATORS: the conversion's speed; %s is an amount such as "3.5 MiB".
    std::string speed = format_message(_("%s/s"), rate ? amount(*rate).c_str() : "-- B");
    std::string program = std::string(PROGRAM_NAME) + ": ";
    if (!total_) {
        // TRANSLATORS: %s is an amount such as "3.5 MiB".
        std::string read = format_message(_("%s read"), amount(static_cast<double>(done_)).c_str());
        // TRANSLATORS: %s is a time such as "1:05".
        std::string elapsed = format_message(_("%s elapsed"), clock_time(seconds).c_str());
        std::string full = joined({read, speed, elapsed}, separator);
        return first_fitting({program + full, full, read + " " + speed, read}, columns);
    }
    uint64_t total = std::max(done_, *total_);
    const unit &u = unit_for(static_cast<double>(total));
    std::string done = number_in(static_cast<double>(done_), u);
    std::string whole = number_in(static_cast<double>(total), u) + " " + u.name;
    std::string left_time = "--:--";
    if (rate) {
        left_time = clock_time(static_cast<double>(total - done_) / *rate);
    }
    std::string percent_text =
        format_message("%3llu%%", static_cast<unsigned long long>(*percent()));
    // TRANSLATORS: the amount converted of the whole, as in "3.5 of 8.0 MiB".
    std::string of = format_message(_("%s of %s"), done.c_str(), whole.c_str());
    // TRANSLATORS: the time the conversion still needs, as in "1:05 left".
    std::string left = format_message(_("%s left"), left_time.c_str());
    std::string figures = percent_text + " " + joined({of, speed, left}, separator);

    std::vector<std::string> candidates;
    std::string frame_start = program + "[";
    std::string frame_end = "] ";
    size_t around = display_width(frame_start + frame_end + figures);
    if (columns >= around + MIN_BAR_WIDTH) {
        size_t width = std::min(MAX_BAR_WIDTH, columns - around);
        size_t filled = static_cast<size_t>(*percent()) * width / 100;
        candidates.push_back(frame_start + std::string(filled, '#') +
                             std::string(width - filled, ' ') + frame_end + figures);
    }
    std::string compact_of = done + "/" + whole;
    candidates.insert(candidates.end(), {program + figures, figures,
                                         joined({percent_text, compact_of, speed, left}, " "),
                                         joined({percent_text, speed, left}, " "),
                                         joined({percent_text, left}, " "), percent_text});
    return first_fitting(candidates, columns);
}

void progress_bar::draw(clock::time_point now) {
    if (terminal_resized) {
        terminal_resized = 0;
        columns_ = terminal_columns();
    }
    // The last column is left free: some terminals wrap on reaching it.
    size_t room = columns_ > 1 ? columns_ - 1 : 1;
    std::string text = line(room, now);
    size_t width = display_width(text);
    // Blanks over what a longer line before left on the screen.
    if (width < drawn_width_) {
        text.append(std::min(drawn_width_, room) - width, ' ');
    }
    write_to_terminal("\r" + text);
    drawn_at_ = now;
    drawn_percent_ = percent();
    drawn_width_ = width;
    line_open_ = true;
}

void progress_bar::advance(uint64_t bytes) {
    done_ += bytes;
    if (!shown_ && allowed_ && done_ >= LONG_INPUT_BYTES) {
        shown_ = true;
    }
    if (!shown_) {
        return;
    }
    clock::time_point now = clock::now();
    if (due(now)) {
        draw(now);
    }
}

void progress_bar::finish() {
    if (!shown_) {
        return;
    }
    if (total_) {
        total_ = done_;
    }
    draw(clock::now());
    make_way();
}

void progress_bar::make_way() {
    if (line_open_) {
        write_to_terminal("\n");
        line_open_ = false;
        drawn_width_ = 0;
    }
}

}  // namespace big5pconv
