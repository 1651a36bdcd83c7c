#include "tests/support/catalog_text.h"

#include <errno.h>
#include <iconv.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace catalog_text {

namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr uint32_t MO_MAGIC_SWAPPED = 0xde120495;
constexpr size_t MO_HEADER_BYTES = 20;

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
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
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

std::vector<std::filesystem::path> zh_tw_catalogs() {
    std::vector<std::filesystem::path> paths;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(ZH_TW_CATALOGS, ignored)) {
        if (entry.path().extension() == ".mo") {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> translations_in_utf8(const std::filesystem::path &mo_path) {
    mo_file mo(read_file(mo_path));
    std::string charset = header_charset(mo.translation(0));
    std::vector<std::string> texts;
    for (uint32_t i = 1; i < mo.count(); ++i) {
        std::string entry(mo.translation(i));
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

}  // namespace catalog_text
