/*
 * Matches encoding names, in any letter case, with the codecs the family's modules read and write.
 * Both the lookup of a name and the list of names walk the family's table of module pairs, so the
 * two agree on what the converter handles without iconv(3). BIG5+ and UTF-16 without a byte order
 * are matched against fixed spellings instead.
 */
#include "converter/encoding_names.h"

#include <strings.h>

#include <algorithm>
#include <initializer_list>

namespace big5pconv {

namespace {

using icv_family::codec;

// The sizes must be equal because strncasecmp() looks at known.size() characters only: without
// that test "UTF-16LE" would pass for "UTF-16".
bool same_name(std::string_view given, std::string_view known) {
    return given.size() == known.size() &&
           strncasecmp(given.data(), known.data(), known.size()) == 0;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view known) { return same_name(name, known); });
}

constexpr std::string_view UTF_PREFIX = "UTF-";

// glibc knows each UTF form without the hyphen after "UTF" as well.
std::optional<std::string> spelling_without_hyphen(std::string_view name) {
    // Turns "UTF-16LE" into "UTF16LE" and gives nothing for "UCS-2BE". The prefix is matched with
    // its case, which suits names from the table, not ones a user typed.
    if (!name.starts_with(UTF_PREFIX)) {
        return std::nullopt;
    }
    return "UTF" + std::string(name.substr(UTF_PREFIX.size()));
}

// The known name has to be the hyphenated one, since a hyphen is only ever taken out, never put
// in.
bool is_spelling_of(std::string_view given, std::string_view name) {
    std::optional<std::string> other = spelling_without_hyphen(name);
    return same_name(given, name) || (other && same_name(given, *other));
}

// Each side of a row of the family's table that the converter reads or
// writes itself, with its name.
template <typename Visit>
void for_each_module_side(Visit visit) {
    for (const icv_family::module_pair &pair : icv_family::PAIRS) {
        for (auto [name, side] : {std::pair{pair.from, pair.reads}, {pair.to, pair.writes}}) {
            // BIG5+ is left out as it has its own spellings, and ucs4 because source_of() has no
            // value for it. An encoding found in several rows is visited once for each, so
            // visitors must cope with repeats.
            if (side != codec::big5p && source_of(side)) {
                visit(std::string_view(name), side);
            }
        }
    }
}

}  // namespace

bool names_big5plus(std::string_view name) {
    return is_one_of(name, {BIG5PLUS_NAME, "BIG5PLUS", "BIG5-PLUS"});
}

// Empty for ucs4 alone. use_module() dereferences the result unchecked, so the pairs it selects
// must have no ucs4 side.
std::optional<module_source> source_of(codec side) {
    switch (side) {
        case codec::ucs2be:
            return module_source::ucs2be;
        case codec::utf8:
            return module_source::utf8;
        case codec::utf16le:
            return module_source::utf16le;
        case codec::utf16be:
            return module_source::utf16be;
        case codec::big5p:
            return module_source::big5plus;
        case codec::ucs4:
            break;
    }
    return std::nullopt;
}

std::optional<codec> codec_named(std::string_view name) {
    std::optional<codec> named;
    for_each_module_side([&](std::string_view known, codec side) {
        // The walk cannot be stopped early, so this test keeps the first match.
        if (!named && is_spelling_of(name, known)) {
            named = side;
        }
    });
    return named;
}

std::vector<std::string> module_encoding_names() {
    std::vector<std::string> names;
    auto add = [&](std::string name) {
        // A linear search keeps the names in table order, which is the order they are printed in.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    };
    for_each_module_side([&](std::string_view known, codec) {
        add(std::string(known));
        if (std::optional<std::string> other = spelling_without_hyphen(known)) {
            add(*other);
        }
    });
    return names;
}

bool names_utf16_with_mark(std::string_view name) {
    return is_one_of(name, {"UTF-16", "UTF16"});
}

}  // namespace big5pconv
