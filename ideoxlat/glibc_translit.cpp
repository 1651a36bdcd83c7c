/*
 * Builds a map from a code point to its ordered list of replacement strings, taken from glibc
 * locale sources and from iconv. load() follows a locale file and its includes through merge(),
 * which calls read_file() to join physical lines, pick out the translit sections and parse them
 * with a line_reader. add_builtin_c_ascii_forms() asks iconv for ASCII forms under the C locale
 * and appends them to a map the caller passes in. Both routes go through add_alternatives(), so
 * earlier entries keep their place and repeats are dropped. Bad input ends the process through
 * fail() instead of returning an error.
 */
#include "ideoxlat/glibc_translit.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string_view>

namespace glibc_translit {

namespace {

[[noreturn]] void fail(const std::string &where, const std::string &message) {
    std::fprintf(stderr, "gen_ideoxlat_tab: %s: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

// One source line's characters, as localedef's lexer sees them.
struct syntax {
    char escape = '\\';
    char comment = '#';
};

// What one file says: its own definitions in order, and the files it
// includes.
struct file_table {
    std::vector<std::pair<char32_t, alternatives>> entries;
    std::vector<std::string> includes;
};

// Reads the text of a line from pos on; pos is left at the first character
// not taken.
class line_reader {
  public:
    line_reader(std::string_view text, const syntax &s, std::string where)
        : text_(text), syntax_(s), where_(std::move(where)) {}

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }

    // A comment character counts as the end only where a token could start; inside a string it is
    // ordinary text, because string() never asks.
    bool at_end() const { return pos_ >= text_.size() || text_[pos_] == syntax_.comment; }

    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::string_view word() {
        const size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t') {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // <Uxxxx>, the only symbolic names the translit files use.
    char32_t symbol() {
        // For "<U0041>" at position 0, close is 6 and pos_ is 2 once '<' and 'U' are taken, so the
        // digits are "0041" and pos_ ends at 7. close == pos_ after those two steps means there
        // were no digits.
        const size_t close = text_.find('>', pos_);
        if (!take('<') || !take('U') || close == std::string_view::npos || close == pos_) {
            fail(where_, "expected a <Uxxxx> name");
        }
        const std::string digits(text_.substr(pos_, close - pos_));
        char *end = nullptr;
        const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
        if (*end != '\0' || value > 0x10FFFF) {
            fail(where_, "bad name <U" + digits + ">");
        }
        pos_ = close + 1;
        return static_cast<char32_t>(value);
    }

    // "..." of <Uxxxx> names and plain characters, escapes resolved.
    std::u32string string() {
        std::u32string out;
        if (!take('"')) {
            fail(where_, "expected a string");
        }
        while (!take('"')) {
            if (pos_ >= text_.size()) {
                fail(where_, "unterminated string");
            }
            if (text_[pos_] == '<') {
                out.push_back(symbol());
            } else {
                take(syntax_.escape);
                // The cast keeps bytes above 0x7F from being sign-extended into huge code points
                // where char is signed. Since the escape has just been skipped, an escaped quote
                // is taken here as text and does not end the string.
                out.push_back(static_cast<unsigned char>(text_[pos_++]));
            }
        }
        return out;
    }

    // A string, or names one after another.
    std::u32string sequence() {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            return string();
        }
        std::u32string out;
        do {
            out.push_back(symbol());
        } while (pos_ < text_.size() && text_[pos_] == '<');
        return out;
    }

    // Sequences separated by ';'.
    alternatives alternative_list() {
        // "<U0041>";<U0042><U0043> gives two alternatives, "A" and "BC". No blanks are skipped
        // around ';', so a blank before it ends the list and expect_end() then rejects the rest.
        alternatives out;
        do {
            out.push_back(sequence());
        } while (take(';'));
        return out;
    }

    void expect_end() {
        skip_blanks();
        if (!at_end()) {
            fail(where_, "unexpected text after the definition");
        }
    }

  private:
    // A view, like the reference below it: the line's text and the syntax must both outlive the
    // reader.
    std::string_view text_;
    const syntax &syntax_;
    std::string where_;
    size_t pos_ = 0;
};

// "escape_char /" and "comment_char %", which must come before anything they
// apply to. The directive's own line is no continued line.
bool read_syntax_directive(std::string_view line, syntax &s) {
    for (auto [name, field] : {std::pair{std::string_view("escape_char "), &syntax::escape},
                               std::pair{std::string_view("comment_char "), &syntax::comment}}) {
        // The names include their trailing blank, so the character right after it is the value:
        // for "escape_char /" that is line[12], '/'.
        if (line.substr(0, name.size()) == name && line.size() > name.size()) {
            s.*field = line[name.size()];
            return true;
        }
    }
    return false;
}

// One logical line and the number of its first physical line.
struct numbered_line {
    size_t number;
    std::string text;
};

// A file's logical lines: a line ending in the escape character goes on.
std::vector<numbered_line> logical_lines(std::istream &in, syntax &s) {
    std::vector<numbered_line> lines;
    std::string line;
    std::string pending;
    size_t number = 0;
    size_t first = 0;
    while (std::getline(in, line)) {
        ++number;
        // The carriage return has to go before the continuation test, or a CRLF line would never
        // seem to end in the escape character.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (pending.empty()) {
            first = number;
            if (read_syntax_directive(line, s)) {
                continue;
            }
        }
        if (!line.empty() && line.back() == s.escape) {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.push_back({first, pending + line});
        pending.clear();
    }
    return lines;
}

void read_definition(line_reader &reader, file_table &table) {
    const char32_t source = reader.symbol();
    // After <U0041><U0042> as a source, the next character is '<' and not a blank, so the line is
    // dropped without an error.
    if (!reader.take(' ') && !reader.take('\t')) {
        // A source of several characters: none of a single code point.
        return;
    }
    reader.skip_blanks();
    alternatives list = reader.alternative_list();
    reader.expect_end();
    table.entries.emplace_back(source, std::move(list));
}

void read_include(line_reader &reader, file_table &table) {
    reader.skip_blanks();
    const std::u32string name = reader.string();
    // Each element is narrowed to a char, undoing the widening in string(). Anything after the
    // first string on the line is left unread.
    table.includes.emplace_back(name.begin(), name.end());
}

file_table read_file(const std::string &path) {
    std::ifstream in(path);
    if (!in) {
        fail(path, "cannot read");
    }
    syntax s;
    // The whole file is split before any line is parsed, so the readers below see the escape and
    // comment characters as the last directives left them.
    const std::vector<numbered_line> lines = logical_lines(in, s);
    file_table table;
    bool in_translit = false;
    for (const numbered_line &line : lines) {
        line_reader reader(line.text, s, path + ":" + std::to_string(line.number));
        reader.skip_blanks();
        // Skipping blank and comment lines here also guarantees that the text has a non-blank
        // character, which the substr() and rest[0] below rely on.
        if (reader.at_end()) {
            continue;
        }
        const std::string_view rest =
            std::string_view(line.text).substr(line.text.find_first_not_of(" \t"));
        if (!in_translit) {
            in_translit = rest.rfind("translit_start", 0) == 0;
            continue;
        }
        if (rest.rfind("translit_end", 0) == 0) {
            in_translit = false;
        } else if (rest.rfind("include", 0) == 0) {
            reader.word();
            read_include(reader, table);
        } else if (rest[0] == '<') {
            read_definition(reader, table);
        }
        // Anything else: default_missing and translit_ignore, which are no
        // transliterations, and quoted sources, which are of several
        // characters.
    }
    return table;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    // A bare file name yields ".", and "locales/a" yields "locales", so an include of "b" there
    // becomes "locales/b".
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Keeps first-seen order: adding {b, c} to {a, b} gives {a, b, c}.
void add_alternatives(alternatives &to, const alternatives &from) {
    for (const std::u32string &a : from) {
        if (std::find(to.begin(), to.end(), a) == to.end()) {
            to.push_back(a);
        }
    }
}

// Merges the file at path and, after it, what it includes.
void merge(const std::string &path, std::set<std::string> &visiting,
           std::map<char32_t, alternatives> &out) {
    // visiting holds only the chain of files now being merged, so meeting a path again means a
    // cycle.
    if (!visiting.insert(path).second) {
        fail(path, "includes itself");
    }
    const file_table table = read_file(path);
    // The file's own entries go in before its includes, which puts its alternatives ahead of
    // theirs for the same source.
    for (const auto &[source, list] : table.entries) {
        add_alternatives(out[source], list);
    }
    for (const std::string &name : table.includes) {
        merge(directory_of(path) + "/" + name, visiting, out);
    }
    // Leaving the chain lets two files include the same third one; its second reading adds nothing
    // new.
    visiting.erase(path);
}

// c's form in ASCII through cd, or nothing when glibc writes none or only
// its default "?".
std::optional<std::u32string> ascii_form(iconv_t cd, char32_t c) {
    char32_t in[1] = {c};
    char out[64];
    char *in_ptr = reinterpret_cast<char *>(in);
    char *out_ptr = out;
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    // Resets the conversion state, so that a failed character cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Failure also covers a form that does not fit in out; such a character is treated as having
    // none.
    if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<size_t>(-1) ||
        in_left != 0) {
        return std::nullopt;
    }
    const std::u32string form(out, out_ptr);
    if (form == U"?" || form == std::u32string(1, c)) {
        return std::nullopt;
    }
    return form;
}

}  // namespace

void add_builtin_c_ascii_forms(std::map<char32_t, alternatives> &tables) {
    constexpr char32_t FIRST_NON_ASCII = 0x80;
    constexpr char32_t LAST_BMP = 0xFFFF;
    // Transliteration in glibc depends on LC_CTYPE, so the locale is set before converting. It
    // stays set for the whole process afterwards.
    if (setlocale(LC_CTYPE, "C") == nullptr) {
        fail("setlocale", "the C locale is missing");
    }
    const iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        fail("iconv_open", "ASCII//TRANSLIT from UTF-32LE");
    }
    for (char32_t c = FIRST_NON_ASCII; c <= LAST_BMP; ++c) {
        // Surrogates are not characters and are invalid in UTF-32.
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        if (std::optional<std::u32string> form = ascii_form(cd, c)) {
            // Appended after whatever the map already holds for c, so existing alternatives stay
            // preferred.
            add_alternatives(tables[c], {*form});
        }
    }
    iconv_close(cd);
}

std::map<char32_t, alternatives> load(const std::string &locale_path) {
    std::map<char32_t, alternatives> out;
    std::set<std::string> visiting;
    merge(locale_path, visiting, out);
    return out;
}

}  // namespace glibc_translit
