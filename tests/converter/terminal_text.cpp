/*
 * Splits captured terminal output into lines, as drawn piece by piece or as left after
 * overwriting, and measures UTF-8 text in columns.
 */
#include "tests/converter/terminal_text.h"

namespace converter_test {

std::vector<std::string> drawn_lines(const std::string &screen) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : screen) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) {
                lines.push_back(line);
            }
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> shown_lines(const std::string &screen) {
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (char c : screen) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string &line = lines.back();
            if (column < line.size()) {
                // A shorter redraw leaves the old tail: "100%\r5%" ends as "5%0%".
                line[column] = c;
            } else {
                line += c;
            }
            ++column;
        }
    }
    for (std::string &line : lines) {
        // On an all-blank line the search gives npos, and npos + 1 wraps to 0, which erases the
        // whole line.
        line.erase(line.find_last_not_of(' ') + 1);
    }
    // Drops one empty last line at most: "a\n\n" still gives "a" and "".
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

size_t columns_of(const std::string &utf8) {
    size_t columns = 0;
    for (size_t at = 0; at < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[at]);
        size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Lead byte 0xE3 starts at U+3000, so E4 B8 AD adds two columns and C3 A9 one.
        columns += length == 3 && lead >= 0xE3 ? 2 : 1;
        at += length;
    }
    return columns;
}

}  // namespace converter_test
