// The dynamic symbol tables of the installed modules of the family: what a
// framework, or anyone else, can bind to; and what each keeps in memory and
// needs at load time.
#include <elf.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/big5p_tab.h"
#include "encodings/encoding_common.h"
#include "tests/support/family_variants.h"

namespace {

// One dynamic symbol table entry, reduced to what the tests compare. The type, binding and
// visibility are already unpacked from their packed ELF bytes, so they compare directly with the
// STT_, STB_ and STV_ constants.
struct dynamic_symbol {
    unsigned char type;
    unsigned char binding;
    unsigned char visibility;
    uint64_t size;
};

using symbol_table = std::map<std::string, dynamic_symbol>;

// A file that cannot be opened yields an empty vector rather than an error. The readers below then
// find no ELF header in it and return nullopt, which the tests report with the path.
std::vector<char> read_file(const char *path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), {});
}

// The object of type T at offset, when the image holds all of it.
template <typename T>
const T *at(const std::vector<char> &image, uint64_t offset) {
    // Testing the offset first keeps the unsigned subtraction from wrapping. In a 100-byte image,
    // offset 40 leaves 60 bytes, too few for a 64-byte Elf64_Ehdr, so the result is null; offset
    // 120 is refused before the subtraction.
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        return nullptr;
    }
    // The pointer looks into the image and owns nothing, so it is valid only while the vector
    // lives and keeps its buffer.
    return reinterpret_cast<const T *>(image.data() + offset);
}

// Steps by the entry size the header records, so with e_shoff 1000 and e_shentsize 64, section 3
// is read at 1192. Null when the entry does not fit in the image.
const Elf64_Shdr *section(const std::vector<char> &image, const Elf64_Ehdr &header, size_t i) {
    return at<Elf64_Shdr>(image, header.e_shoff + i * header.e_shentsize);
}

// Finds the table by its section type, not by its name. Null when no section header within the
// image has that type.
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
    // Null for a file shorter than an ELF header, an empty one included.
    const auto *header = at<Elf64_Ehdr>(image, 0);
    // The null test has to come first, as the rest reads through the pointer. The class matters
    // because everything after this is read through the Elf64 structures, whose layout a 32-bit
    // object does not share.
    if (header == nullptr || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_type != ET_DYN) {
        return std::nullopt;
    }
    const Elf64_Shdr *symbols = dynsym_section(image, *header);
    // A symbol table's sh_link holds the section index of the string table its names are in.
    const Elf64_Shdr *names =
        symbols != nullptr ? section(image, *header, symbols->sh_link) : nullptr;
    // The loop below advances by sizeof(Elf64_Sym), so a table recorded with another entry size is
    // refused.
    if (names == nullptr || symbols->sh_entsize != sizeof(Elf64_Sym)) {
        return std::nullopt;
    }
    symbol_table table;
    // Entry 0 is ELF's reserved null symbol. A table of 240 bytes with 24-byte entries holds 10,
    // and 1 to 9 are read.
    for (uint64_t i = 1; i < symbols->sh_size / sizeof(Elf64_Sym); ++i) {
        const auto *sym = at<Elf64_Sym>(image, symbols->sh_offset + i * sizeof(Elf64_Sym));
        // One unreadable entry rejects the whole table, so a test cannot pass on a partial list.
        if (sym == nullptr || sym->st_name >= names->sh_size) {
            return std::nullopt;
        }
        // Undefined symbols are imports, which the module needs but does not offer.
        if (sym->st_shndx == SHN_UNDEF || sym->st_shndx == SHN_ABS) {
            continue;
        }
        // The name runs up to its terminating NUL. The map is keyed by the bare name, so a second
        // symbol of the same name would replace the first.
        std::string name(image.data() + names->sh_offset + sym->st_name);
        // The ELF macros yield int; the fields they extract are 4 bits at most.
        table[name] = {static_cast<unsigned char>(ELF64_ST_TYPE(sym->st_info)),
                       static_cast<unsigned char>(ELF64_ST_BIND(sym->st_info)),
                       static_cast<unsigned char>(ELF64_ST_VISIBILITY(sym->st_other)),
                       sym->st_size};
    }
    return table;
}

// What the tests demand of one exported name. Functions carry size 0 in the lists below, since
// their code size is not compared.
struct expected_symbol {
    const char *name;
    unsigned char type;
    uint64_t size;  // checked for data only
};

// Taken from the header's structure, so a change to its layout changes the expected size along
// with it.
constexpr size_t DESC_SIZE = sizeof(encoding_desc);

// What every module exports: the entry points and the engine.
const expected_symbol ENTRY_POINTS[] = {
    {"_icv_open", STT_FUNC, 0},           {"_icv_open_attr", STT_FUNC, 0},
    {"_icv_close", STT_FUNC, 0},          {"_icv_iconv", STT_FUNC, 0},
    {"_icv_iconvctl", STT_FUNC, 0},       {"_icv_iconvstr", STT_FUNC, 0},
    {"_generic_iconv_open", STT_FUNC, 0}, {"_generic_iconv_close", STT_FUNC, 0},
    {"_generic_iconv", STT_FUNC, 0},
};

// What UCS-2BE%BIG5+ exports besides: its method tables and mapping tables.
const expected_symbol UCS2BE_BIG5P_DATA[] = {
    {"ucs2be_desc", STT_OBJECT, DESC_SIZE},
    {"big5p_desc", STT_OBJECT, DESC_SIZE},
    {"unicode_big5p_tab", STT_OBJECT, UNICODE_BIG5P_TAB_LEN * sizeof(big5p_map_entry)},
    {"big5p_unicode_tab", STT_OBJECT, BIG5P_UNICODE_TAB_LEN * sizeof(big5p_map_entry)},
};

// An installed module and what it exports.
struct module_file {
    // Becomes part of a test name, so it has to be unique and made of letters, digits and
    // underscores.
    std::string name;
    const char *path;
    bool exports_tables;

    // Yields 9 symbols for a module without the tables and 13 for one that exports them.
    std::vector<expected_symbol> expected() const {
        std::vector<expected_symbol> all(std::begin(ENTRY_POINTS), std::end(ENTRY_POINTS));
        if (exports_tables) {
            all.insert(all.end(), std::begin(UCS2BE_BIG5P_DATA), std::end(UCS2BE_BIG5P_DATA));
        }
        return all;
    }
};

// GoogleTest calls this to show the parameter; without it the structure would be printed as raw
// bytes.
void PrintTo(const module_file &m, std::ostream *os) {
    *os << m.name;
}

// Both files of each installed module: the build tree's and its twin, linked
// apart for cmake --install, loading the installed library. Only the
// modules linked with exports.map export the tables.
std::vector<module_file> family_files() {
    std::vector<module_file> files;
    for (const icv_test::family_variant &v : icv_test::FAMILY_VARIANTS) {
        // Building a std::string makes this compare characters; two plain char pointers would be
        // compared by address.
        const bool exports_tables = std::string(v.pair->exports) == "exports.map";
        files.push_back({v.name, v.path, exports_tables});
        // The suffix keeps the twin's test names distinct, as GoogleTest refuses duplicates within
        // a suite.
        files.push_back({std::string(v.name) + "_FOR_INSTALL", v.for_install_path, exports_tables});
    }
    return files;
}

// Both the per-module suites and every_module_symbol() draw on this one list, so a new family
// variant reaches all of them.
const std::vector<module_file> MODULES = family_files();

std::string module_name(const testing::TestParamInfo<module_file> &info) {
    return info.param.name;
}

class ExportedSymbolsTest : public testing::TestWithParam<module_file> {
  protected:
    // A fatal failure here keeps the test body from running, so the bodies may dereference table_
    // without testing it.
    void SetUp() override {
        table_ = defined_symbols(read_file(GetParam().path));
        ASSERT_TRUE(table_.has_value())
            << GetParam().path << " is not a readable 64-bit ELF shared object";
    }
    std::optional<symbol_table> table_;
};

// Comparing whole sets catches a missing symbol and a surplus one alike. Only names count here;
// kind and size are checked per symbol by ExportedSymbolKindTest.
TEST_P(ExportedSymbolsTest, AreTheEntryPointsTheEngineAndItsTablesAndNothingElse) {
    std::set<std::string> exported;
    for (const auto &[name, sym] : *table_) {
        exported.insert(name);
    }
    std::set<std::string> expected;
    for (const expected_symbol &e : GetParam().expected()) {
        expected.insert(e.name);
    }
    EXPECT_EQ(exported, expected);
}

INSTANTIATE_TEST_SUITE_P(Family, ExportedSymbolsTest, testing::ValuesIn(MODULES), module_name);

// One symbol a module must export.
struct module_symbol {
    // Held by value, so a test parameter does not depend on the list it was built from.
    module_file module;
    expected_symbol symbol;
};

void PrintTo(const module_symbol &m, std::ostream *os) {
    *os << m.module.name << " " << m.symbol.name;
}

// Pairs each module with each symbol it must export, so every pair is a test of its own and a
// failure names a single symbol.
std::vector<module_symbol> every_module_symbol() {
    std::vector<module_symbol> all;
    for (const module_file &m : MODULES) {
        for (const expected_symbol &e : m.expected()) {
            all.push_back({m, e});
        }
    }
    return all;
}

// Has no shared set-up: each test reads its module's file afresh.
class ExportedSymbolKindTest : public testing::TestWithParam<module_symbol> {};

TEST_P(ExportedSymbolKindTest, IsAGlobalDefaultSymbolOfItsKind) {
    const module_symbol &m = GetParam();
    const std::optional<symbol_table> table = defined_symbols(read_file(m.module.path));
    ASSERT_TRUE(table.has_value()) << m.module.path << " is not a readable ELF shared object";
    const expected_symbol &e = m.symbol;
    auto found = table->find(e.name);
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(found, table->end()) << e.name << " is not exported";
    const dynamic_symbol &sym = found->second;
    EXPECT_EQ(sym.type, e.type);
    EXPECT_EQ(sym.binding, STB_GLOBAL);
    EXPECT_EQ(sym.visibility, STV_DEFAULT);
#ifndef ICV_SANITIZED
    // clang's AddressSanitizer pads each global with a red zone, which the
    // symbol's size takes in.
    if (e.type == STT_OBJECT) {
        EXPECT_EQ(sym.size, e.size);
    }
#endif
}

// Module and symbol name together make the test name unique, since the same entry points recur in
// every module.
INSTANTIATE_TEST_SUITE_P(Family, ExportedSymbolKindTest, testing::ValuesIn(every_module_symbol()),
                         [](const testing::TestParamInfo<module_symbol> &info) {
                             return std::string(info.param.module.name) + "_" +
                                    info.param.symbol.name;
                         });

// ---- What the module keeps in memory and needs at load time --------------

struct address_range {
    // Half-open: end is the first address past the range.
    uint64_t begin;
    uint64_t end;

    // The whole of b to e must lie inside. A range 0x3000 to 0x4000 covers 0x3f00 to 0x4000 but
    // not 0x3f00 to 0x4008.
    bool covers(uint64_t b, uint64_t e) const { return b >= begin && e <= end; }
};

// Sections that are not loaded are recorded too; SHF_ALLOC in flags tells the two kinds apart.
struct loaded_section {
    std::string name;
    uint64_t flags;
    address_range addresses;
};

// The image's sections, program headers, full symbol table and dynamic
// entries, as far as these tests read them.
struct module_image {
    // Kept in section header order with none left out, so a symbol's section index is also its
    // position here.
    std::vector<loaded_section> sections;
    std::vector<Elf64_Phdr> segments;
    // The index may be a reserved value such as SHN_ABS, which is no position in sections.
    std::vector<std::pair<std::string, uint16_t>> symbols;  // name, section index
    std::vector<std::string> needed;
    // Both words stay 0 when the dynamic section has no such entry, which reads as no flag set.
    uint64_t dt_flags = 0;
    uint64_t dt_flags_1 = 0;
};

// Gives an empty string when the offset is outside the table or the table runs past the image.
std::string string_at(const std::vector<char> &image, const Elf64_Shdr &table, uint64_t offset) {
    if (offset >= table.sh_size || table.sh_offset + table.sh_size > image.size()) {
        return {};
    }
    const char *begin = image.data() + table.sh_offset + offset;
    // The length is capped at the table's end: at offset 15 of a 20-byte table at most 5 bytes are
    // read, even if no NUL follows.
    return std::string(begin, strnlen(begin, table.sh_size - offset));
}

// Unlike defined_symbols(), this keeps undefined and absolute symbols and skips an entry it cannot
// read instead of giving up.
void read_symbols(const std::vector<char> &image, const Elf64_Ehdr &header, const Elf64_Shdr &s,
                  module_image &m) {
    const Elf64_Shdr *names = section(image, header, s.sh_link);
    for (uint64_t i = 1; names != nullptr && i < s.sh_size / sizeof(Elf64_Sym); ++i) {
        const auto *sym = at<Elf64_Sym>(image, s.sh_offset + i * sizeof(Elf64_Sym));
        // Section and file symbols name no variable. A section symbol for .data would otherwise be
        // reported as writable data of the module.
        if (sym != nullptr && ELF64_ST_TYPE(sym->st_info) != STT_SECTION &&
            ELF64_ST_TYPE(sym->st_info) != STT_FILE) {
            m.symbols.emplace_back(string_at(image, *names, sym->st_name), sym->st_shndx);
        }
    }
}

void read_dynamic(const std::vector<char> &image, const Elf64_Ehdr &header, const Elf64_Shdr &s,
                  module_image &m) {
    const Elf64_Shdr *names = section(image, header, s.sh_link);
    for (uint64_t i = 0; names != nullptr && i < s.sh_size / sizeof(Elf64_Dyn); ++i) {
        const auto *d = at<Elf64_Dyn>(image, s.sh_offset + i * sizeof(Elf64_Dyn));
        // DT_NULL ends the dynamic array; the section may hold spare entries after it.
        if (d == nullptr || d->d_tag == DT_NULL) {
            break;
        }
        // For DT_NEEDED the value is an offset into the string table; for the two flag entries it
        // is the flag word itself.
        if (d->d_tag == DT_NEEDED) {
            m.needed.push_back(string_at(image, *names, d->d_un.d_val));
        } else if (d->d_tag == DT_FLAGS) {
            m.dt_flags = d->d_un.d_val;
        } else if (d->d_tag == DT_FLAGS_1) {
            m.dt_flags_1 = d->d_un.d_val;
        }
    }
}

// Fails when the header is no ELF header or when a section or program header lies outside the
// image.
std::optional<module_image> read_module_image(const std::vector<char> &image) {
    const auto *header = at<Elf64_Ehdr>(image, 0);
    if (header == nullptr || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
        return std::nullopt;
    }
    module_image m;
    const Elf64_Shdr *names = section(image, *header, header->e_shstrndx);
    for (size_t i = 0; names != nullptr && i < header->e_shnum; ++i) {
        const Elf64_Shdr *s = section(image, *header, i);
        if (s == nullptr) {
            return std::nullopt;
        }
        // Each pass either appends one section or abandons the image, which keeps positions equal
        // to section indexes.
        m.sections.push_back({string_at(image, *names, s->sh_name),
                              s->sh_flags,
                              {s->sh_addr, s->sh_addr + s->sh_size}});
        // The full table also lists local symbols, which the dynamic one lacks, so file-local
        // variables are seen too. Stripping removes it.
        if (s->sh_type == SHT_SYMTAB) {
            read_symbols(image, *header, *s, m);
        } else if (s->sh_type == SHT_DYNAMIC) {
            read_dynamic(image, *header, *s, m);
        }
    }
    for (size_t i = 0; i < header->e_phnum; ++i) {
        const auto *ph = at<Elf64_Phdr>(image, header->e_phoff + i * header->e_phentsize);
        if (ph == nullptr) {
            return std::nullopt;
        }
        // Copied, like everything else in the result, so the image can be freed afterwards.
        m.segments.push_back(*ph);
    }
    return m;
}

class ModuleImageTest : public testing::TestWithParam<module_file> {
  protected:
    void SetUp() override {
        // The file's bytes are a temporary that is gone after this statement; module_image holds
        // no pointer into them.
        image_ = read_module_image(read_file(GetParam().path));
        ASSERT_TRUE(image_.has_value()) << GetParam().path << " is not a readable ELF object";
    }

    // The address range the loader makes read-only after relocation, or nullopt when the module
    // has no such segment.
    std::optional<address_range> relro() const {
        for (const Elf64_Phdr &ph : image_->segments) {
            if (ph.p_type == PT_GNU_RELRO) {
                return address_range{ph.p_vaddr, ph.p_vaddr + ph.p_memsz};
            }
        }
        return std::nullopt;
    }

    // Writable sections that stay writable after relocation.
    std::set<size_t> writable_after_load() const {
        std::set<size_t> writable;
        const std::optional<address_range> read_only = relro();
        for (size_t i = 0; i < image_->sections.size(); ++i) {
            const loaded_section &s = image_->sections[i];
            // Without a relro segment nothing counts as protected, and a section only partly
            // inside it counts as writable.
            const bool protected_after_load =
                read_only && read_only->covers(s.addresses.begin, s.addresses.end);
            if ((s.flags & SHF_ALLOC) != 0 && (s.flags & SHF_WRITE) != 0 && !protected_after_load) {
                writable.insert(i);
            }
        }
        return writable;
    }

    std::optional<module_image> image_;
};

// Sanitizer runtimes add data and libraries of their own.
#ifdef ICV_SANITIZED
#define SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "a sanitizer build adds its runtime's data"
#else
// A macro rather than a function, because GTEST_SKIP has to return from the test body itself.
#define SKIP_UNDER_SANITIZERS() static_cast<void>(0)
#endif

// What relocation writes (the method tables' pointers, the GOT) is made
// read-only once the loader is done, and the loader binds everything then.
TEST_P(ModuleImageTest, RelocatedDataBecomesReadOnlyAtLoadTime) {
    const std::optional<address_range> read_only = relro();
    ASSERT_TRUE(read_only.has_value()) << "no PT_GNU_RELRO segment";
    for (const loaded_section &s : image_->sections) {
        if (s.name == ".data.rel.ro" || s.name == ".got" || s.name == ".init_array" ||
            s.name == ".fini_array" || s.name == ".dynamic") {
            // Not fatal, so one run lists every section that lies outside. A section the module
            // does not have is simply not checked.
            EXPECT_TRUE(read_only->covers(s.addresses.begin, s.addresses.end))
                << s.name << " lies outside PT_GNU_RELRO";
        }
    }
    // Immediate binding can be recorded in either flag word, so one of them is enough.
    EXPECT_TRUE((image_->dt_flags & DF_BIND_NOW) != 0 || (image_->dt_flags_1 & DF_1_NOW) != 0)
        << "not linked with -z now: .got.plt would stay writable";
}

// No module-wide mutable state: the only symbols in memory that stays
// writable are the toolchain's start-up files' own, and there is no
// thread-local storage.
TEST_P(ModuleImageTest, DefinesNoWritableDataOfItsOwn) {
    SKIP_UNDER_SANITIZERS();
    // With no symbols the loop below would pass without having checked anything.
    ASSERT_FALSE(image_->symbols.empty()) << "no symbol table: the module was stripped";
    const std::set<std::string> TOOLCHAIN_OWN = {"__dso_handle", "completed.0", "__TMC_END__"};
    const std::set<size_t> writable = writable_after_load();
    for (const auto &[name, index] : image_->symbols) {
        // Undefined symbols carry index 0, the null section, which has no flags and so is not in
        // the set; reserved indexes match no section either.
        if (writable.count(index) != 0) {
            EXPECT_EQ(TOOLCHAIN_OWN.count(name), 1u)
                << name << " is writable data in " << image_->sections[index].name;
        }
    }
    for (const Elf64_Phdr &ph : image_->segments) {
        EXPECT_NE(ph.p_type, static_cast<uint32_t>(PT_TLS)) << "the module has thread-local data";
    }
}

TEST_P(ModuleImageTest, NeedsOnlyTheCLibraryAndTheDynamicLoader) {
    SKIP_UNDER_SANITIZERS();
    const std::set<std::string> ALLOWED = {"libc.so.6", "ld-linux-x86-64.so.2"};
    // The C library must be present, while the dynamic loader is merely permitted by the loop that
    // follows.
    EXPECT_NE(std::find(image_->needed.begin(), image_->needed.end(), "libc.so.6"),
              image_->needed.end());
    for (const std::string &library : image_->needed) {
        EXPECT_EQ(ALLOWED.count(library), 1u) << "the module needs " << library;
    }
}

INSTANTIATE_TEST_SUITE_P(Family, ModuleImageTest, testing::ValuesIn(MODULES), module_name);

}  // namespace
