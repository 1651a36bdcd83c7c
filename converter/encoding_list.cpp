/*
 * Writes the names to standard output in two steps, first the converter's own and then those that
 * a child process running `iconv -l` reports. The child's output is gathered whole, split into
 * names and passed through the set of names already printed. A child that fails raises a failure
 * only after the converter's own names have gone to printf().
 */
#include "converter/encoding_list.h"

#include <errno.h>
#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "converter/encoding_names.h"
#include "converter/failure.h"

namespace big5pconv {

namespace {

// glibc has no call that lists its encodings: its iconv program is the one
// place that reads its configuration for them.
constexpr const char ICONV_LIST_COMMAND[] = "iconv -l";
// The same spellings names_big5plus() accepts; a change to one list needs the same change in the
// other.
constexpr const char *BIG5PLUS_NAMES[] = {BIG5PLUS_NAME, "BIG5PLUS", "BIG5-PLUS"};
constexpr const char LIST_SEPARATORS[] = ", \n\t";

std::string iconv_listing() {
    FILE *listing = popen(ICONV_LIST_COMMAND, "r");
    if (listing == nullptr) {
        throw failure(std::string("cannot run '") + ICONV_LIST_COMMAND +
                      "': " + describe_errno(errno));
    }
    std::string text;
    char piece[4096];
    while (size_t got = fread(piece, 1, sizeof piece, listing)) {
        text.append(piece, got);
    }
    // The shell that popen() starts exits with 127 when it finds no iconv, so a missing program
    // shows up in this status and not as a null stream.
    int status = pclose(listing);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw failure(std::string("'") + ICONV_LIST_COMMAND + "' failed");
    }
    return text;
}

// The names `iconv -l` prints, one a line or separated by commas, without
// the "//" that ends them.
std::vector<std::string> names_in_iconv_list(const std::string &listing) {
    std::vector<std::string> names;
    size_t start = 0;
    while ((start = listing.find_first_not_of(LIST_SEPARATORS, start)) != std::string::npos) {
        // A name that runs to the end of the listing has no separator after it: find_first_of()
        // then gives npos, which min() turns into the size.
        size_t end = std::min(listing.find_first_of(LIST_SEPARATORS, start), listing.size());
        std::string_view name(listing.data() + start, end - start);
        // "BIG5//" becomes "BIG5", the form in which the set compares it with the converter's own
        // names.
        if (name.ends_with("//")) {
            name.remove_suffix(2);
        }
        names.emplace_back(name);
        start = end;
    }
    return names;
}

void print_name(const std::string &name) {
    if (printf("%s\n", name.c_str()) < 0) {
        throw failure("cannot write to standard output: " + describe_errno(errno));
    }
}

}  // namespace

void print_encoding_list() {
    std::vector<std::string> own(std::begin(BIG5PLUS_NAMES), std::end(BIG5PLUS_NAMES));
    for (std::string &name : module_encoding_names()) {
        own.push_back(std::move(name));
    }
    std::set<std::string> printed;
    for (const std::string &name : own) {
        print_name(name);
        printed.insert(name);
    }
    for (const std::string &name : names_in_iconv_list(iconv_listing())) {
        // The comparison is exact, case included, and also drops a name that the listing itself
        // repeats.
        if (printed.insert(name).second) {
            print_name(name);
        }
    }
    // printf() may only have filled the buffer, so a write error such as a full disk can first
    // appear here.
    if (fflush(stdout) == EOF) {
        throw failure("cannot write to standard output: " + describe_errno(errno));
    }
}

}  // namespace big5pconv
