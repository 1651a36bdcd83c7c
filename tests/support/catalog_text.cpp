/*
 * Reads GNU .mo files into UTF-8 text and derives paired samples in UCS-2BE and UTF-8 from it.
 * mo_file checks the magic and slices out translations, the catalog header names the charset, and
 * glibc_convert turns each entry into UTF-8. The joined text is then stripped of characters beyond
 * U+FFFF and converted back, so both forms of a sample hold the same characters. The joined text
 * and the full sample are function-local statics, built on first use and shared by later callers.
 * ucs2be and utf8 encode their text by hand, without iconv.
 */
#include "tests/support/catalog_text.h"

#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "tests/support/scratch_files.h"

namespace icv_test {

namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr uint32_t MO_MAGIC_SWAPPED = 0xde120495;
// Five 32-bit words, ending with the offset of the translation table at byte 16.
constexpr size_t MO_HEADER_BYTES = 20;

// A GNU .mo file: a header, then tables of (length, offset) pairs for the
// original strings and their translations, in the writer's byte order.
class mo_file {
  public:
    explicit mo_file(std::string bytes) : bytes_(std::move(bytes)) {
        // Read while swapped_ is still false, so the magic comes out raw and shows whether later
        // words need swapping.
        uint32_t magic = word(0);
        if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED) {
            throw std::runtime_error("not a .mo file");
        }
        swapped_ = magic == MO_MAGIC_SWAPPED;
    }

    uint32_t count() const { return word(8); }

    // Translation index; 0 is the catalog header.
    std::string_view translation(uint32_t index) const {
        // Each table entry takes 8 bytes, the length first and the offset 4 bytes on: index 3 sits
        // 24 bytes into the table.
        size_t entry = word(16) + 8 * static_cast<size_t>(index);
        return slice(word(entry + 4), word(entry));
    }

  private:
    uint32_t word(size_t offset) const {
        if (offset + 4 > bytes_.size() || bytes_.size() < MO_HEADER_BYTES) {
            throw std::runtime_error("truncated .mo file");
        }
        uint32_t value;
        // An offset taken from the file need not be aligned for a uint32_t; memcpy works at any
        // address.
        memcpy(&value, bytes_.data() + offset, sizeof value);
        return swapped_ ? __builtin_bswap32(value) : value;
    }

    // The view points into bytes_, so it must not outlive the mo_file.
    std::string_view slice(size_t offset, size_t len) const {
        if (offset + len > bytes_.size()) {
            throw std::runtime_error("truncated .mo file");
        }
        return std::string_view(bytes_).substr(offset, len);
    }

    std::string bytes_;
    bool swapped_ = false;
};

// "charset=NAME" of the catalog header.
std::string header_charset(std::string_view header) {
    constexpr std::string_view KEY = "charset=";
    size_t start = header.find(KEY);
    if (start == std::string_view::npos) {
        return "UTF-8";
    }
    start += KEY.size();
    size_t end = header.find_first_of(" ;\n", start);
    // With no delimiter after the name, end is npos and substr runs to the end of the header.
    return std::string(header.substr(start, end - start));
}

constexpr size_t UCS4_BYTES = 4;
constexpr size_t UCS2_BYTES = 2;
constexpr uint32_t LAST_UCS2_CODE = 0xFFFF;

// UCS-4 big-endian to UCS-2 big-endian, leaving out what UCS-2 cannot hold.
std::string bmp_ucs2be_of_ucs4be(std::string_view ucs4be) {
    std::string ucs2be;
    for (size_t i = 0; i + UCS4_BYTES <= ucs4be.size(); i += UCS4_BYTES) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(ucs4be[i + k]); };
        uint32_t code = (uint32_t{byte(0)} << 24) | (uint32_t{byte(1)} << 16) |
                        (uint32_t{byte(2)} << 8) | byte(3);
        // U+4E2D arrives as 00 00 4E 2D and leaves as 4E 2D; U+20000 arrives as 00 02 00 00 and is
        // dropped.
        if (code <= LAST_UCS2_CODE) {
            ucs2be += static_cast<char>(byte(2));
            ucs2be += static_cast<char>(byte(3));
        }
    }
    return ucs2be;
}

sample_text read_catalogs() {
    const std::string &utf8 = zh_tw_utf8();
    if (utf8.empty()) {
        throw std::runtime_error(std::string("no zh_TW message catalogs in ") + ZH_TW_CATALOGS);
    }
    std::string ucs2be = bmp_ucs2be_of_ucs4be(glibc_convert(utf8, "UTF-8", "UCS-4BE"));
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

class glibc_descriptor {
  public:
    // iconv_open takes the target first. When it fails the constructor throws, so the destructor
    // does not run and iconv_close is not given the invalid descriptor.
    glibc_descriptor(const char *from, const char *to) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::system_error(errno, std::generic_category(),
                                    std::string("iconv_open ") + from + " to " + to);
        }
    }
    ~glibc_descriptor() { iconv_close(cd_); }
    glibc_descriptor(const glibc_descriptor &) = delete;
    glibc_descriptor &operator=(const glibc_descriptor &) = delete;

    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

}  // namespace

std::vector<std::filesystem::path> zh_tw_catalogs() {
    std::vector<std::filesystem::path> paths;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(ZH_TW_CATALOGS, ignored)) {
        if (entry.path().extension() == ".mo") {
            paths.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting keeps the joined text the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> translations_in_utf8(const std::filesystem::path &mo_path) {
    mo_file mo(read_file(mo_path.string()));
    std::string charset = header_charset(mo.translation(0));
    std::vector<std::string> texts;
    for (uint32_t i = 1; i < mo.count(); ++i) {
        std::string entry(mo.translation(i));
        // The plural forms of one entry are separated by NUL bytes.
        std::replace(entry.begin(), entry.end(), '\0', '\n');
        texts.push_back(glibc_convert(entry, charset.c_str(), "UTF-8"));
    }
    return texts;
}

const std::string &zh_tw_utf8() {
    static const std::string text = [] {
        std::string joined;
        for (const auto &catalog : zh_tw_catalogs()) {
            for (const std::string &translation : translations_in_utf8(catalog)) {
                joined += translation;
                joined += '\n';
            }
        }
        return joined;
    }();
    return text;
}

std::string glibc_convert(std::string_view in, const char *from, const char *to) {
    glibc_descriptor cd(from, to);
    std::string out;
    std::vector<char> chunk(64 * 1024);
    char *in_ptr = const_cast<char *>(in.data());
    size_t in_left = in.size();
    while (true) {
        char *out_ptr = chunk.data();
        size_t out_left = chunk.size();
        size_t result = iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left);
        // Output is kept even when iconv stops early: on E2BIG the chunk has no room left, in_ptr
        // and in_left already stand past what was converted, and the next pass goes on from there
        // with an empty chunk. Other errors, such as an invalid or cut-off sequence, end in the
        // throw.
        out.append(chunk.data(), out_ptr);
        if (result != static_cast<size_t>(-1)) {
            return out;
        }
        if (errno != E2BIG) {
            throw std::system_error(errno, std::generic_category(),
                                    std::string("iconv ") + from + " to " + to);
        }
    }
}

std::string utf8_to_ucs2be(std::string_view utf8) {
    return glibc_convert(utf8, "UTF-8", "UCS-2BE");
}

const sample_text &zh_tw_catalog_text() {
    // If read_catalogs throws, the static stays uninitialised and the next call tries again.
    static const sample_text text = read_catalogs();
    return text;
}

sample_text first_characters(const sample_text &text, size_t chars) {
    // A character is two bytes here, so 3 characters take 6 bytes; substr stops at the end of a
    // shorter text.
    std::string ucs2be = text.ucs2be.substr(0, chars * UCS2_BYTES);
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

std::string ucs2be(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// Works unit by unit: U+00E9 becomes C3 A9 and U+4E2D becomes E4 B8 AD.
std::string utf8(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return bytes;
}

}  // namespace icv_test
