/*
 * Checks module output against glibc's BIG5 on the characters both can convert. Characters are
 * first tried one at a time to find that common subset; the text reduced to it is then converted
 * whole and compared byte for byte. For the other modules of the family, glibc's conversions of
 * one subset serve as both input and expected output. Two modules can also be compared directly,
 * with no subset. Verdicts go to stdout and details of differences to stderr.
 */
#include "bench/subset_check.h"

#include <iconv.h>
#include <stdio.h>

#include <array>
#include <stdexcept>

#include <set>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr size_t WINDOW_BYTES = 64 * 1024;
// Limits the lines printed, not the differences counted.
constexpr size_t MAX_REPORTED = 20;
constexpr char16_t REPLACEMENT = u'?';
// One slot for each value of a char16_t, so a unit can index the tables below without a range
// check.
constexpr size_t UNITS = 0x10000;

std::string ucs2be_of(const std::u16string &units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

std::string converted_bytes(converter &conv, const std::string &encoding, std::string bytes) {
    std::string kept;
    output_sink out(WINDOW_BYTES, &kept);
    conv.convert(encoded_text("check", encoding, std::move(bytes)), out);
    return kept;
}

std::string converted(converter &conv, const std::u16string &units) {
    return converted_bytes(conv, UCS2BE, ucs2be_of(units));
}

// The module replaces what it lacks with "?".
bool module_maps(converter &module, char16_t unit) {
    // A real "?" also converts to "?", so it has to be let through before the output is tested.
    return unit == REPLACEMENT || converted(module, std::u16string(1, unit)) != "?";
}

// Whether glibc converts bytes between the two codes without a stop, that
// is without transliterating or replacing anything.
bool glibc_converts(const char *to_code, const char *from_code, const std::string &bytes) {
    iconv_t cd = iconv_open(to_code, from_code);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv_open ") + to_code + " from " + from_code);
    }
    char *in = const_cast<char *>(bytes.data());
    size_t in_left = bytes.size();
    std::array<char, 16> out;
    char *next = out.data();
    size_t room = out.size();
    size_t result = iconv(cd, &in, &in_left, &next, &room);
    iconv_close(cd);
    // iconv returns -1 when it meets a character it cannot convert, so success with no input left
    // means the whole string went through.
    return result != static_cast<size_t>(-1) && in_left == 0;
}

// Vendors' Big5 tables differ in a few codes: a character is in the subset
// when both map it and glibc's BIG5 knows the module's bytes too. Where the
// module then writes other bytes than glibc, the two disagree about BIG5
// itself.
bool in_pure_big5_subset(converter &module, char16_t unit) {
    // The cheapest refusal comes first, and each test runs only if the one before passed. The last
    // feeds the module's own bytes to glibc but does not ask for the same character back, so a
    // disagreement stays in the subset and shows up in the comparison.
    return module_maps(module, unit) &&
           glibc_converts(BIG5, UCS2BE, ucs2be_of(std::u16string(1, unit))) &&
           glibc_converts(UCS2BE, BIG5, converted(module, std::u16string(1, unit)));
}

std::set<char16_t> distinct_units(const std::u16string &units) {
    // The table spares a set lookup for each repeated character of a long text. The set returned
    // is in ascending order, which is the order of the reports.
    std::vector<bool> seen(UNITS);
    std::set<char16_t> distinct;
    for (char16_t unit : units) {
        if (!seen[unit]) {
            seen[unit] = true;
            distinct.insert(unit);
        }
    }
    return distinct;
}

std::string hex(const std::string &bytes) {
    std::string text;
    char digits[4];
    for (char b : bytes) {
        // The cast matters where char is signed: byte A4 would otherwise widen to FFFFFFA4 and be
        // cut to "FFF" by the four-byte buffer.
        snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(b));
        text += digits;
    }
    return text;
}

size_t report_differences(converter &module, converter &glibc, const std::set<char16_t> &units) {
    size_t differing = 0;
    for (char16_t unit : units) {
        const std::u16string one(1, unit);
        const std::string ours = converted(module, one);
        const std::string theirs = converted(glibc, one);
        // The count rises only when the outputs differ, and goes on past the limit: 25 differences
        // print 20 lines and return 25.
        if (ours != theirs && ++differing <= MAX_REPORTED) {
            fprintf(stderr, "U+%04X: module %s, glibc BIG5 %s\n", static_cast<unsigned>(unit),
                    hex(ours).c_str(), hex(theirs).c_str());
        }
    }
    return differing;
}

// Where two outputs part, for a report.
size_t first_difference(const std::string &a, const std::string &b) {
    // When one string begins the other, the result is the shorter length: A4 40 against A4 40 41
    // gives 2. It is never beyond the end of either, as the substr calls in the report require.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// One module of the family on the subset in its source encoding, against
// what it must write.
bool family_module_matches(const char *what, const std::string &module_path,
                           const std::string &encoding, const std::string &input,
                           const std::string &expected) {
    auto module = module_converter(module_path, 0);
    const std::string ours = converted_bytes(*module, encoding, input);
    if (ours == expected) {
        printf("check: %s writes the same %zu bytes\n", what, ours.size());
        return true;
    }
    const size_t at = first_difference(ours, expected);
    fprintf(stderr, "check: %s differs at byte %zu of %zu (%zu expected): %s, expected %s\n", what,
            at, ours.size(), expected.size(), hex(ours.substr(at, 8)).c_str(),
            hex(expected.substr(at, 8)).c_str());
    return false;
}

}  // namespace

std::u16string pure_big5_subset(const std::string &module_path, const input_text &text) {
    auto module = module_converter(module_path, 0);
    std::vector<bool> in_both(UNITS);
    // Each distinct character is tested once, since a test takes several conversions. The second
    // pass then filters the text, keeping its order and repeats.
    for (char16_t unit : distinct_units(text.native)) {
        in_both[unit] = in_pure_big5_subset(*module, unit);
    }
    std::u16string subset;
    for (char16_t unit : text.native) {
        if (in_both[unit]) {
            subset += unit;
        }
    }
    return subset;
}

std::string glibc_conversion(const char *from_code, const char *to_code, const std::string &bytes) {
    // from_code both selects glibc's source code and labels the encoding of the bytes.
    auto glibc = glibc_converter(from_code, to_code, lacking_policy::replace);
    return converted_bytes(*glibc, from_code, bytes);
}

std::string glibc_big5_of(const std::u16string &subset) {
    return glibc_conversion(UCS2BE, BIG5, ucs2be_of(subset));
}

bool family_matches_glibc(const family_paths &paths, const std::u16string &subset) {
    // The same characters in three encodings. The BIG5 form is what the first module must write
    // and what the other two read.
    const std::string ucs2be = ucs2be_of(subset);
    const std::string utf8 = glibc_conversion(UCS2BE, UTF8, ucs2be);
    const std::string big5 = glibc_big5_of(subset);
    // Each check runs, so that every difference is reported.
    const bool writing = family_module_matches("UTF-8%BIG5+ (glibc's BIG5 from UTF-8)",
                                               paths.utf8_big5p, UTF8, utf8, big5);
    const bool reading_utf8 = family_module_matches("BIG5+%UTF-8 (glibc's UTF-8 from BIG5)",
                                                    paths.big5p_utf8, BIG5, big5, utf8);
    const bool reading_ucs2be = family_module_matches("BIG5+%UCS-2BE (glibc's UCS-2BE from BIG5)",
                                                      paths.big5p_ucs2be, BIG5, big5, ucs2be);
    return writing && reading_utf8 && reading_ucs2be;
}

bool module_matches_module(const std::string &module_path, const input_text &text,
                           const std::string &other_path, const input_text &other_text) {
    // Each call makes a new converter, so nothing carries over from one module's run to the
    // other's.
    const auto whole = [](const std::string &path, const input_text &t) {
        std::string kept;
        output_sink out(WINDOW_BYTES, &kept);
        module_converter(path, 0)->convert(t, out);
        return kept;
    };
    const std::string ours = whole(module_path, text);
    const bool same = ours == whole(other_path, other_text);
    printf("check: %s and %s: %zu bytes written, %s\n", text.name.c_str(), other_text.name.c_str(),
           ours.size(), same ? "the same" : "the outputs differ");
    return same;
}

bool module_matches_glibc(const std::string &module_path, const input_text &text) {
    auto module = module_converter(module_path, 0);
    auto glibc = glibc_converter(UCS2BE, BIG5, lacking_policy::replace);

    const std::set<char16_t> distinct = distinct_units(text.native);
    // The table filters the text quickly, while the set gives the count and the characters to try
    // again if the outputs differ.
    std::vector<bool> in_both(UNITS);
    std::set<char16_t> common;
    for (char16_t unit : distinct) {
        if (in_pure_big5_subset(*module, unit)) {
            common.insert(unit);
            in_both[unit] = true;
        }
    }
    std::u16string subset;
    for (char16_t unit : text.native) {
        if (in_both[unit]) {
            subset += unit;
        }
    }
    const std::string ours = converted(*module, subset);
    const std::string theirs = converted(*glibc, subset);
    // The line is left open here and finished by whichever verdict follows.
    printf("check: %zu of the %zu distinct characters of %s are in both BIG5s; %zu characters, ",
           common.size(), distinct.size(), text.name.c_str(), subset.size());
    if (ours == theirs) {
        printf("%zu bytes written, the same\n", ours.size());
        return true;
    }
    printf("the outputs differ\n");
    fprintf(stderr, "%zu characters give different bytes\n",
            report_differences(*module, *glibc, common));
    return false;
}

}  // namespace bench
