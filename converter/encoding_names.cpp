/*
 * Sorts encoding names into BIG5+, the two Unicode forms modules handle, and everything else, by
 * comparing them with fixed spellings without regard to case.
 */
#include "converter/encoding_names.h"

#include <strings.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace big5pconv {

namespace {

bool is_one_of(std::string_view name, std::initializer_list<const char *> names) {
    // strcasecmp needs a terminated string, which a string_view does not promise, hence the copy.
    std::string given(name);
    return std::any_of(names.begin(), names.end(),
                       [&](const char *known) { return strcasecmp(given.c_str(), known) == 0; });
}

}  // namespace

bool names_big5plus(std::string_view name) {
    return is_one_of(name, {BIG5PLUS_NAME, "BIG5PLUS", "BIG5-PLUS"});
}

unicode_form form_named(std::string_view name) {
    if (is_one_of(name, {"UTF-8", "UTF8"})) {
        return unicode_form::utf8;
    }
    if (is_one_of(name, {"UCS-2BE"})) {
        return unicode_form::ucs2be;
    }
    return unicode_form::other;
}

}  // namespace big5pconv
