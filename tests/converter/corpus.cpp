#include "tests/converter/corpus.h"

#include <iconv.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace converter_test {

namespace {

constexpr uint32_t MO_MAGIC = 0x950412de;
constexpr uint32_t MO_MAGIC_SWAPPED = 0xde120495;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A 32-bit word of a .mo file in the writer's byte order.
uint32_t word_at(const std::string &bytes, size_t offset, bool swapped) {
    if (offset + 4 > bytes.size()) {
        throw std::runtime_error("truncated .mo file");
    }
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + offset);
    uint32_t little =
        uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return swapped ? __builtin_bswap32(little) : little;
}

bool written_swapped(const std::string &bytes) {
    uint32_t magic = word_at(bytes, 0, false);
    if (magic != MO_MAGIC && magic != MO_MAGIC_SWAPPED) {
        throw std::runtime_error("not a .mo file");
    }
    return magic == MO_MAGIC_SWAPPED;
}

// The .mo format: a header of 32-bit words, and tables of (length, offset)
// pairs for the originals and the translations.
class mo_reader {
  public:
    explicit mo_reader(std::string bytes)
        : bytes_(std::move(bytes)), swapped_(written_swapped(bytes_)) {}

    uint32_t count() const { return word(8); }
    std::string original(uint32_t index) const { return string_at(word(12), index); }
    std::string translation(uint32_t index) const { return string_at(word(16), index); }

  private:
    uint32_t word(size_t offset) const { return word_at(bytes_, offset, swapped_); }

    std::string string_at(uint32_t table, uint32_t index) const {
        uint32_t length = word(table + 8 * size_t{index});
        uint32_t offset = word(table + 8 * size_t{index} + 4);
        if (size_t{offset} + length > bytes_.size()) {
            throw std::runtime_error("string beyond the end of a .mo file");
        }
        return bytes_.substr(offset, length);
    }

    std::string bytes_;
    bool swapped_;
};

bool declares_utf8(const std::string &header) {
    return header.find("charset=UTF-8") != std::string::npos;
}

}  // namespace

std::vector<std::string> catalog_translations(const std::string &mo_path) {
    mo_reader mo(read_file(mo_path));
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < mo.count(); ++i) {
        if (mo.original(i).empty()) {
            if (!declares_utf8(mo.translation(i))) {
                return {};
            }
            continue;  // the header entry
        }
        std::string text = mo.translation(i);
        // Plural forms are separated by NUL.
        std::replace(text.begin(), text.end(), '\0', '\n');
        texts.push_back(std::move(text));
    }
    return texts;
}

const std::string &zh_tw_text() {
    static const std::string text = [] {
        std::vector<std::filesystem::path> catalogs;
        for (const auto &entry : std::filesystem::directory_iterator(ZH_TW_CATALOGS)) {
            if (entry.path().extension() == ".mo") {
                catalogs.push_back(entry.path());
            }
        }
        std::sort(catalogs.begin(), catalogs.end());
        std::string joined;
        for (const auto &catalog : catalogs) {
            for (const std::string &translation : catalog_translations(catalog.string())) {
                joined += translation;
                joined += '\n';
            }
        }
        return joined;
    }();
    return text;
}

std::string utf8_to_ucs2be(const std::string &utf8) {
    iconv_t cd = iconv_open("UCS-2BE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::system_error(errno, std::generic_category(), "iconv_open");
    }
    std::string out(utf8.size() * 2, '\0');
    char *in_ptr = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    int error = errno;
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) {
        throw std::system_error(error, std::generic_category(),
                                "UTF-8 to UCS-2BE at byte " + std::to_string(in_ptr - utf8.data()));
    }
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace converter_test
