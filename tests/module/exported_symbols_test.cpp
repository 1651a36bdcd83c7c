// The dynamic symbol table of the installed module: what a framework, or
// anyone else, can bind to.
#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/big5p_tab.h"
#include "encodings/encoding_common.h"

namespace {

struct dynamic_symbol {
    unsigned char type;
    unsigned char binding;
    unsigned char visibility;
    uint64_t size;
};

using symbol_table = std::map<std::string, dynamic_symbol>;

std::vector<char> read_file(const char *path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// The object of type T at offset, when the image holds all of it.
template <typename T>
const T *at(const std::vector<char> &image, uint64_t offset) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        return nullptr;
    }
    return reinterpret_cast<const T *>(image.data() + offset);
}

const Elf64_Shdr *section(const std::vector<char> &image, const Elf64_Ehdr &header, size_t i) {
    return at<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
}

const Elf64_Shdr *dynsym_section(const std::vector<char> &image, const Elf64_Ehdr &header) {
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr *s = section(image, header, i);
        if (s != nullptr && s->sh_type == SHT_DYNSYM) {
            return s;
        }
    }
    return nullptr;
}

// Symbols the object defines. Absolute symbols are left out: a version
// script's version nodes are the only ones a link gives this object.
std::optional<symbol_table> defined_symbols(const std::vector<char> &image) {
    const auto *header = at<Elf64_Ehdr>(image, 0);
    if (header == nullptr || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_type != ET_DYN) {
        return std::nullopt;
    }
    const Elf64_Shdr *symbols = dynsym_section(image, *header);
    const Elf64_Shdr *names =
        symbols != nullptr ? section(image, *header, symbols->sh_link) : nullptr;
    if (names == nullptr || symbols->sh_entsize != sizeof(Elf64_Sym)) {
        return std::nullopt;
    }
    symbol_table table;
    for (uint64_t i = 1; i < symbols->sh_size / sizeof(Elf64_Sym); ++i) {
        const auto *sym = at<Elf64_Sym>(image, symbols->sh_offset + i * sizeof(Elf64_Sym));
        if (sym == nullptr || sym->st_name >= names->sh_size) {
            return std::nullopt;
        }
        if (sym->st_shndx == SHN_UNDEF || sym->st_shndx == SHN_ABS) {
            continue;
        }
        std::string name(image.data() + names->sh_offset + sym->st_name);
        table[name] = {ELF64_ST_TYPE(sym->st_info), ELF64_ST_BIND(sym->st_info),
                       ELF64_ST_VISIBILITY(sym->st_other), sym->st_size};
    }
    return table;
}

struct expected_symbol {
    const char *name;
    unsigned char type;
    uint64_t size;  // checked for data only
};

constexpr size_t DESC_SIZE = sizeof(encoding_desc);

const expected_symbol EXPECTED[] = {
    {"_icv_open", STT_FUNC, 0},
    {"_icv_open_attr", STT_FUNC, 0},
    {"_icv_close", STT_FUNC, 0},
    {"_icv_iconv", STT_FUNC, 0},
    {"_icv_iconvctl", STT_FUNC, 0},
    {"_icv_iconvstr", STT_FUNC, 0},
    {"_generic_iconv_open", STT_FUNC, 0},
    {"_generic_iconv_close", STT_FUNC, 0},
    {"_generic_iconv", STT_FUNC, 0},
    {"ucs2be_desc", STT_OBJECT, DESC_SIZE},
    {"big5p_desc", STT_OBJECT, DESC_SIZE},
    {"unicode_big5p_tab", STT_OBJECT, UNICODE_BIG5P_TAB_LEN * sizeof(big5p_map_entry)},
    {"big5p_unicode_tab", STT_OBJECT, BIG5P_UNICODE_TAB_LEN * sizeof(big5p_map_entry)},
};

class ExportedSymbolsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { table_ = defined_symbols(read_file(ICV_MODULE_PATH)); }
    void SetUp() override {
        ASSERT_TRUE(table_.has_value())
            << ICV_MODULE_PATH << " is not a readable 64-bit ELF shared object";
    }
    static std::optional<symbol_table> table_;
};

std::optional<symbol_table> ExportedSymbolsTest::table_;

TEST_F(ExportedSymbolsTest, AreTheEntryPointsTheEngineAndTheTablesAndNothingElse) {
    std::set<std::string> exported;
    for (const auto &[name, sym] : *table_) {
        exported.insert(name);
    }
    std::set<std::string> expected;
    for (const expected_symbol &e : EXPECTED) {
        expected.insert(e.name);
    }
    EXPECT_EQ(exported, expected);
}

class ExportedSymbolKindTest : public ExportedSymbolsTest,
                               public testing::WithParamInterface<expected_symbol> {};

TEST_P(ExportedSymbolKindTest, IsAGlobalDefaultSymbolOfItsKind) {
    const expected_symbol &e = GetParam();
    auto found = table_->find(e.name);
    ASSERT_NE(found, table_->end()) << e.name << " is not exported";
    const dynamic_symbol &sym = found->second;
    EXPECT_EQ(sym.type, e.type);
    EXPECT_EQ(sym.binding, STB_GLOBAL);
    EXPECT_EQ(sym.visibility, STV_DEFAULT);
    if (e.type == STT_OBJECT) {
        EXPECT_EQ(sym.size, e.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Module, ExportedSymbolKindTest, testing::ValuesIn(EXPECTED),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
