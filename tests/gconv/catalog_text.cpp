#include "tests/gconv/catalog_text.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace gconv_test {

namespace {

constexpr const char *CATALOG_DIR = "/usr/share/locale/zh_TW/LC_MESSAGES";
constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr uint32_t MO_MAGIC_SWAPPED = 0xde120495;
constexpr size_t MO_HEADER_BYTES = 20;
constexpr size_t UCS4_BYTES = 4;
constexpr size_t UCS2_BYTES = 2;
constexpr uint32_t LAST_UCS2_CODE = 0xFFFF;

// A GNU .mo file: a header, then tables of (length, offset) pairs for the
// original strings and their translations, in the writer's byte order.
class mo_file {
  public:
    explicit mo_file(std::string bytes) : bytes_(std::move(bytes)) {
        uint32_t magic = word(0);
        if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED) {
            throw std::runtime_error("not a .mo file");
        }
        swapped_ = magic == MO_MAGIC_SWAPPED;
    }

    uint32_t count() const { return word(8); }

    // Translation index; 0 is the catalog header.
    std::string_view translation(uint32_t index) const {
        size_t entry = word(16) + 8 * static_cast<size_t>(index);
        return slice(word(entry + 4), word(entry));
    }

  private:
    uint32_t word(size_t offset) const {
        if (offset + 4 > bytes_.size() || bytes_.size() < MO_HEADER_BYTES) {
            throw std::runtime_error("truncated .mo file");
        }
        uint32_t value;
        memcpy(&value, bytes_.data() + offset, sizeof value);
        return swapped_ ? __builtin_bswap32(value) : value;
    }

    std::string_view slice(size_t offset, size_t len) const {
        if (offset + len > bytes_.size()) {
            throw std::runtime_error("truncated .mo file");
        }
        return std::string_view(bytes_).substr(offset, len);
    }

    std::string bytes_;
    bool swapped_ = false;
};

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "charset=NAME" of the catalog header.
std::string header_charset(std::string_view header) {
    constexpr std::string_view KEY = "charset=";
    size_t start = header.find(KEY);
    if (start == std::string_view::npos) {
        return "UTF-8";
    }
    start += KEY.size();
    size_t end = header.find_first_of(" ;\n", start);
    return std::string(header.substr(start, end - start));
}

// Plural forms are NUL-separated; each becomes a line of its own.
std::string translations_in_utf8(const mo_file &mo) {
    std::string charset = header_charset(mo.translation(0));
    std::string text;
    for (uint32_t i = 1; i < mo.count(); ++i) {
        std::string entry(mo.translation(i));
        std::replace(entry.begin(), entry.end(), '\0', '\n');
        text += glibc_convert(entry, charset.c_str(), "UTF-8");
        text += '\n';
    }
    return text;
}

std::vector<std::filesystem::path> catalog_paths() {
    std::vector<std::filesystem::path> paths;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(CATALOG_DIR, ignored)) {
        if (entry.path().extension() == ".mo") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// UCS-4 big-endian to UCS-2 big-endian, leaving out what UCS-2 cannot hold.
std::string bmp_ucs2be_of_ucs4be(std::string_view ucs4be) {
    std::string ucs2be;
    for (size_t i = 0; i + UCS4_BYTES <= ucs4be.size(); i += UCS4_BYTES) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(ucs4be[i + k]); };
        uint32_t code = (uint32_t{byte(0)} << 24) | (uint32_t{byte(1)} << 16) |
                        (uint32_t{byte(2)} << 8) | byte(3);
        if (code <= LAST_UCS2_CODE) {
            ucs2be += static_cast<char>(byte(2));
            ucs2be += static_cast<char>(byte(3));
        }
    }
    return ucs2be;
}

sample_text read_catalogs() {
    std::string utf8;
    for (const auto &path : catalog_paths()) {
        utf8 += translations_in_utf8(mo_file(read_file(path)));
    }
    if (utf8.empty()) {
        throw std::runtime_error(std::string("no zh_TW message catalogs in ") + CATALOG_DIR);
    }
    std::string ucs2be = bmp_ucs2be_of_ucs4be(glibc_convert(utf8, "UTF-8", "UCS-4BE"));
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

class glibc_descriptor {
  public:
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

const sample_text &zh_tw_catalog_text() {
    static const sample_text text = read_catalogs();
    return text;
}

sample_text first_characters(const sample_text &text, size_t chars) {
    std::string ucs2be = text.ucs2be.substr(0, chars * UCS2_BYTES);
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

}  // namespace gconv_test
