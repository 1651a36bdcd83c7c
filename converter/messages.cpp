/*
 * Connects the program to its translation catalogs and builds formatted messages.
 * use_environment_locale has to run before the first lookup, since gettext depends on the locale
 * and domain it sets.
 */
#include "converter/messages.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>

#include <filesystem>
#include <system_error>

#ifndef BIG5PCONV_LOCALE_DIR
#error "BIG5PCONV_LOCALE_DIR: the installed catalogs' folder"
#endif
#ifndef BIG5PCONV_LOCALE_DIR_FROM_BIN
#error "BIG5PCONV_LOCALE_DIR_FROM_BIN: the catalogs' folder relative to the program's folder"
#endif

namespace big5pconv {

namespace {

// The folder holding <lang>/LC_MESSAGES/big5pconv.mo.
std::string catalog_dir() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path beside =
            (program.parent_path() / BIG5PCONV_LOCALE_DIR_FROM_BIN).lexically_normal();
        // A catalog folder beside the program is used only if it exists; a failed link lookup or a
        // missing folder both fall through to the installed path.
        if (std::filesystem::is_directory(beside, error)) {
            return beside.string();
        }
    }
    return BIG5PCONV_LOCALE_DIR;
}

}  // namespace

void use_environment_locale() {
    // An unknown locale leaves the C locale, and messages in English.
    setlocale(LC_ALL, "");
    bindtextdomain(TEXT_DOMAIN, catalog_dir().c_str());
    textdomain(TEXT_DOMAIN);
}

std::string format_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A formatting error gives a negative length and ends as an empty string.
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // The extra byte is for the terminator, which lands on the string's own. "'%s'" with "a"
        // measures 3 and is written with room for 4.
        vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace big5pconv
