// Both manuals and both --help texts say the same of every option: read
// into option -> what it says, they must agree on the option's default, its
// choices and every name, number and literal the English text gives, which
// a translation keeps as they are.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// What a text says of an option, after its formatting is taken out.
using option_texts = std::map<std::string, std::string>;

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A macro's arguments, quotes removed.
std::vector<std::string> macro_arguments(const std::string &rest) {
    std::vector<std::string> args;
    size_t i = 0;
    while (i < rest.size()) {
        if (rest[i] == ' ') {
            ++i;
        } else if (rest[i] == '"') {
            size_t end = rest.find('"', i + 1);
            args.push_back(rest.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? rest.size() : end + 1;
        } else {
            size_t end = rest.find(' ', i);
            args.push_back(rest.substr(i, end - i));
            i = end == std::string::npos ? rest.size() : end;
        }
    }
    return args;
}

// A line of troff as the reader sees it.
std::string troff_text(const std::string &line) {
    std::string text = line;
    if (line.starts_with(".")) {
        size_t space = line.find(' ');
        std::string macro =
            line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
        std::vector<std::string> args =
            macro_arguments(space == std::string::npos ? "" : line.substr(space + 1));
        // Font alternations join their arguments; .B and .I keep the spaces.
        bool joined = macro.size() == 2 && macro != "TP" && macro != "IP" && macro != "PP" &&
                      macro != "SS" && macro != "SH" && macro != "TH" && macro != "TS" &&
                      macro != "TE" && macro != "br" && macro != "ad";
        text.clear();
        for (const std::string &arg : args) {
            text += (text.empty() || joined ? "" : " ") + arg;
        }
    }
    for (const char *font : {"\\fB", "\\fI", "\\fR", "\\fP"}) {
        text = replace_all(text, font, "");
    }
    text = replace_all(text, "\\-", "-");
    text = replace_all(text, "\\:", "");
    text = replace_all(text, "\\(dq", "\"");
    text = replace_all(text, "\\e", "\\");
    return text;
}

// The option a tag or a --help line starts with: its long name, or its
// short one when it has none.
std::string option_named(const std::string &tag) {
    std::smatch found;
    if (std::regex_search(tag, found, std::regex("--[a-z][a-z-]*"))) {
        return found.str();
    }
    if (std::regex_search(tag, found, std::regex("^ *-[a-zA-Z]\\b"))) {
        return std::regex_replace(found.str(), std::regex(" "), "");
    }
    return "";
}

// Each .TP of the OPTIONS section: its tag names the option, and what
// follows up to the next .TP, .SS or .SH is what the manual says of it.
option_texts manual_options(const std::string &manual) {
    option_texts options;
    std::istringstream lines(manual);
    std::string line;
    std::string current;
    bool in_options = false;
    bool tag_next = false;
    while (std::getline(lines, line)) {
        if (line.starts_with(".\\\"")) {
            continue;
        }
        if (line.starts_with(".SH")) {
            in_options =
                line.find("OPTIONS") != std::string::npos || line.find("選項") != std::string::npos;
            current.clear();
            continue;
        }
        if (!in_options) {
            continue;
        }
        if (line.starts_with(".SS")) {
            current.clear();
        } else if (line.starts_with(".TP")) {
            tag_next = true;
        } else if (tag_next) {
            tag_next = false;
            current = option_named(troff_text(line));
            options[current];
        } else if (!current.empty()) {
            options[current] += troff_text(line) + " ";
        }
    }
    return options;
}

// The manual's sections in order, without their titles, which are
// translated; the options' paragraphs of OPTIONS are compared one by one.
std::vector<std::string> manual_sections(const std::string &manual) {
    std::vector<std::string> sections;
    std::istringstream lines(manual);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH")) {
            sections.emplace_back();
        } else if (!sections.empty() && !line.starts_with(".\\\"")) {
            sections.back() += troff_text(line) + " ";
        }
    }
    return sections;
}

// Each option of --help: its line and the lines indented under it.
option_texts help_options(const std::string &help) {
    option_texts options;
    std::istringstream lines(help);
    std::string line;
    std::string current;
    const std::string continuation(25, ' ');
    while (std::getline(lines, line)) {
        if (line.starts_with(continuation) && !current.empty()) {
            options[current] += line.substr(continuation.size()) + " ";
        } else if (line.starts_with("  -") || line.starts_with("      --")) {
            size_t spaces = line.find("  ", line.find_first_not_of(' '));
            std::string tag = line.substr(0, spaces);
            current = option_named(tag);
            options[current] +=
                (spaces == std::string::npos ? ""
                                             : line.substr(line.find_first_not_of(' ', spaces))) +
                " ";
        } else {
            current.clear();
        }
    }
    return options;
}

// Placeholders a translation names in its own words.
// "A" and "I" are English words.
const std::set<std::string> PLACEHOLDERS = {"ENC",  "FILE",   "HOW", "WHICH", "PATH",
                                            "NAME", "OPTION", "A",   "I"};

// The names, numbers and literals of a text, which a translation keeps as
// they are: options, words with a digit, a '/', a '%' or a '$', words in
// capitals (not a capitalised word of prose), and words in quotes.
std::set<std::string> literals_of(const std::string &text) {
    std::set<std::string> found;
    std::regex word("[A-Za-z0-9$/.\"?%_+-][A-Za-z0-9$/.\"?%_+:()-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
        std::string token = it->str();
        // Punctuation of the sentence around it.
        while (!token.empty() && std::string(".,:;)\"").find(token.back()) != std::string::npos &&
               !token.ends_with("(3)") && !token.ends_with("(1)") && !token.ends_with("(2)")) {
            token.pop_back();
        }
        while (!token.empty() && std::string("(\"").find(token.front()) != std::string::npos) {
            token.erase(0, 1);
        }
        if (token.empty() || PLACEHOLDERS.count(token) != 0) {
            continue;
        }
        // ENC//IGNORE: the placeholder's name is translated.
        for (const std::string &placeholder : PLACEHOLDERS) {
            if (token.starts_with(placeholder + "/")) {
                token.erase(0, placeholder.size());
            }
        }
        bool capitals = std::regex_search(token, std::regex("[A-Z]")) &&
                        !std::regex_search(token, std::regex("[a-z]"));
        bool literal =
            token.starts_with("-") || capitals || std::regex_search(token, std::regex("[0-9/%$?]"));
        if (literal) {
            found.insert(token);
        }
    }
    return found;
}

// The choices bash completes for each option taking one of a few words.
std::map<std::string, std::set<std::string>> completed_choices() {
    std::map<std::string, std::set<std::string>> choices;
    std::string script = read_file(BIG5PCONV_COMPLETION);
    std::regex choice_line("(--[a-z-]+)\\) choices='([a-z ]+)'");
    for (std::sregex_iterator it(script.begin(), script.end(), choice_line), end; it != end; ++it) {
        std::istringstream words((*it)[2].str());
        for (std::string word; words >> word;) {
            choices[(*it)[1].str()].insert(word);
        }
    }
    return choices;
}

// The words of text among the choices.
std::set<std::string> choices_in(const std::string &text, const std::set<std::string> &known) {
    std::set<std::string> found;
    std::regex word("[a-z]+");
    for (std::sregex_iterator it(text.begin(), text.end(), word), end; it != end; ++it) {
        if (known.count(it->str()) != 0) {
            found.insert(it->str());
        }
    }
    return found;
}

// What a text says the default is: the literals of the words marked as the
// default, in English "X (default)" or "(default: X)", in Chinese
// "X（...預設）" or "預設為 X"; "none" when it marks none.
std::string default_in(const std::string &text, bool chinese) {
    std::smatch found;
    std::string phrase;
    if (!chinese) {
        if (std::regex_search(text, found,
                              std::regex("([A-Za-z0-9+-]+) \\((?:the )?default\\)|"
                                         "([A-Za-z0-9+-]+) \\(\"\\?\", default\\)"))) {
            phrase = found[1].matched ? found[1].str() : found[2].str();
        } else if (std::regex_search(text, found,
                                     std::regex("\\(?[Dd]efault(?:,? or empty)?[:,]? ([^);]*)"))) {
            phrase = found[1].str();
        } else {
            return "none";
        }
    } else {
        size_t marked = text.find("預設）");
        size_t opened = marked == std::string::npos ? marked : text.rfind("（", marked);
        if (opened != std::string::npos && text.find("）", opened) == marked + 6) {
            size_t end = text.find_last_not_of(' ', opened - 1) + 1;
            size_t start = text.find_last_of(' ', end - 1);
            start = start == std::string::npos ? 0 : start + 1;
            phrase = text.substr(start, end - start);
        } else if ((marked = text.find("預設")) != std::string::npos) {
            size_t start = marked + std::string("預設").size();
            size_t end = text.size();
            for (const char *stop : {"）", "；", "。", ")"}) {
                end = std::min(end, text.find(stop, start));
            }
            phrase = text.substr(start, end - start);
        } else {
            return "none";
        }
    }
    std::string words;
    for (const std::string &literal : literals_of(phrase)) {
        words += literal + " ";
    }
    for (const std::string &choice : choices_in(phrase, {"stop", "replace"})) {
        words += choice + " ";
    }
    return words.empty() ? "said in words" : words;
}

std::string joined(const std::set<std::string> &words) {
    std::string all;
    for (const std::string &word : words) {
        all += (all.empty() ? "" : " ") + word;
    }
    return all;
}

struct documents {
    option_texts english_manual = manual_options(read_file(BIG5PCONV_MAN_PAGE));
    option_texts chinese_manual = manual_options(read_file(BIG5PCONV_MAN_PAGE_ZH_TW));
    option_texts english_help;
    option_texts chinese_help;

    documents() {
        english_help = help_options(run_converter({"--help"}).out);
        child_request chinese;
        chinese.extra_env = {"LANGUAGE=zh_TW", "LC_ALL=C.UTF-8"};
        chinese_help = help_options(run_converter({"--help"}, chinese).out);
    }
};

const documents &docs() {
    static const documents read;
    return read;
}

std::set<std::string> names_of(const option_texts &texts) {
    std::set<std::string> names;
    for (const auto &[name, text] : texts) {
        names.insert(name);
    }
    return names;
}

TEST(Documentation, EveryTextDocumentsTheSameOptions) {
    std::set<std::string> options = names_of(docs().english_manual);
    EXPECT_GT(options.size(), 15u);
    EXPECT_EQ(names_of(docs().chinese_manual), options);
    EXPECT_EQ(names_of(docs().english_help), options);
    EXPECT_EQ(names_of(docs().chinese_help), options);
}

// The translation of a text gives every name, number and literal the text
// gives of each option, and no other.
TEST(Documentation, TranslationsGiveTheSameLiterals) {
    for (const auto &[english, chinese] :
         {std::pair{&docs().english_manual, &docs().chinese_manual},
          std::pair{&docs().english_help, &docs().chinese_help}}) {
        for (const auto &[option, text] : *english) {
            auto translated = chinese->find(option);
            ASSERT_NE(translated, chinese->end()) << option;
            EXPECT_EQ(joined(literals_of(translated->second)), joined(literals_of(text)))
                << option << "\n  English: " << text << "\n  Chinese: " << translated->second;
        }
    }
}

// Beyond the options, each section of the Chinese manual gives the
// literals of the English one.
TEST(Documentation, ManualSectionsGiveTheSameLiterals) {
    std::vector<std::string> english = manual_sections(read_file(BIG5PCONV_MAN_PAGE));
    std::vector<std::string> chinese = manual_sections(read_file(BIG5PCONV_MAN_PAGE_ZH_TW));
    ASSERT_EQ(chinese.size(), english.size());
    const size_t options_section = 3;  // NAME, SYNOPSIS, DESCRIPTION, OPTIONS
    for (size_t i = 0; i < english.size(); ++i) {
        if (i != options_section) {
            EXPECT_EQ(joined(literals_of(chinese[i])), joined(literals_of(english[i])))
                << "section " << i + 1 << "\n  English: " << english[i]
                << "\n  Chinese: " << chinese[i];
        }
    }
}

TEST(Documentation, EveryTextGivesTheSameDefault) {
    for (const auto &[option, text] : docs().english_manual) {
        std::string manual = default_in(text, false);
        EXPECT_EQ(default_in(docs().chinese_manual.at(option), true), manual)
            << option << " in the Chinese manual: " << docs().chinese_manual.at(option);
        std::string help = default_in(docs().english_help.at(option), false);
        EXPECT_EQ(default_in(docs().chinese_help.at(option), true), help)
            << option << " in the Chinese help: " << docs().chinese_help.at(option);
        // The manual may say more of the default than --help says.
        if (help != "none") {
            EXPECT_NE(manual, "none") << option << " has a default in --help only";
        }
    }
}

TEST(Documentation, EveryTextGivesEveryChoice) {
    std::map<std::string, std::set<std::string>> choices = completed_choices();
    EXPECT_GE(choices.size(), 3u);
    for (const auto &[option, words] : choices) {
        for (const option_texts *texts : {&docs().english_manual, &docs().chinese_manual,
                                          &docs().english_help, &docs().chinese_help}) {
            ASSERT_EQ(texts->count(option), 1u) << option;
            EXPECT_EQ(joined(choices_in(texts->at(option), words)), joined(words))
                << option << ": " << texts->at(option);
        }
    }
}

}  // namespace
}  // namespace converter_test
