// Opening and closing descriptors through the built module variants, loaded
// as a framework loads them. The executable's allocator probe serves the
// modules' allocations too.
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <sys/auxv.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/codec_samples.h"
#include "tests/support/alloc_probe.h"
#include "tests/support/family_variants.h"

namespace {

using alloc_probe::block_tracker;

// An errno no open path has a reason to set.
constexpr int ERRNO_SENTINEL = EDOM;
// _icv_open_attr's second argument is reserved: reading it would crash.
void *const UNREADABLE = reinterpret_cast<void *>(uintptr_t{1});

template <typename T>
T symbol(void *library, const char *name) {
    return reinterpret_cast<T>(dlsym(library, name));
}

// One module variant, loaded privately so each variant binds its own engine.
class loaded_module {
  public:
    explicit loaded_module(const std::string &path)
        : library_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (library_ == nullptr) {
            ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
            return;
        }
        open = symbol<icv_open_fn>(library_, "_icv_open");
        open_attr = symbol<icv_open_attr_fn>(library_, "_icv_open_attr");
        close = symbol<icv_close_fn>(library_, "_icv_close");
        iconv = symbol<icv_iconv_fn>(library_, "_icv_iconv");
        ucs2be_desc = symbol<const encoding_desc *>(library_, "ucs2be_desc");
        big5p_desc = symbol<const encoding_desc *>(library_, "big5p_desc");
    }
    ~loaded_module() {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;

    // The entry points, and the two tables where the module exports them.
    bool complete(bool exports_tables) const {
        return open && open_attr && close && iconv &&
               (!exports_tables || (ucs2be_desc && big5p_desc));
    }
    // Where the module's code lies, for a block tracker.
    const void *code_address() const { return reinterpret_cast<const void *>(open); }

    icv_open_fn open = nullptr;
    icv_open_attr_fn open_attr = nullptr;
    icv_close_fn close = nullptr;
    icv_iconv_fn iconv = nullptr;
    const encoding_desc *ucs2be_desc = nullptr;
    const encoding_desc *big5p_desc = nullptr;

  private:
    void *library_;
};

// Stays loaded for the whole run, as a framework keeps it.
const loaded_module &module_at(const std::string &path) {
    static std::map<std::string, std::unique_ptr<loaded_module>> loaded;
    auto &entry = loaded[path];
    if (!entry) {
        entry = std::make_unique<loaded_module>(path);
    }
    return *entry;
}

// Asks without loading; a handle obtained this way is given back at once.
bool library_is_loaded(const char *path) {
    void *handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// A conversion every module makes whatever library it loads: an ASCII
// letter, an ideograph and, from Unicode, U+00E9, which BIG5+ lacks.
struct sample_conversion {
    std::vector<unsigned char> input;
    std::vector<unsigned char> output;
    size_t non_identical;
};

// From Unicode to BIG5+: "A", U+4E00 and U+00E9, which BIG5+ lacks; from
// BIG5+: "A" and U+4E00. From the samples of the pair's codecs.
sample_conversion sample_of(const icv_family::module_pair &pair) {
    const icv_test::codec_samples &source = icv_test::samples_of(pair.reads);
    const icv_test::codec_samples &target = icv_test::samples_of(pair.writes);
    sample_conversion sample{icv_test::ascii_in_form("A", source.ascii),
                             icv_test::ascii_in_form("A", target.ascii), 0};
    sample.input.insert(sample.input.end(), source.ideograph.begin(), source.ideograph.end());
    sample.output.insert(sample.output.end(), target.ideograph.begin(), target.ideograph.end());
    if (pair.writes == icv_family::codec::big5p) {
        const icv_test::bytes &e_acute = source.beyond_big5p.front().source;
        sample.input.insert(sample.input.end(), e_acute.begin(), e_acute.end());
        sample.output.push_back('?');
        sample.non_identical = 1;
    }
    return sample;
}

const sample_conversion FROM_UCS2BE = sample_of(icv_family::ucs2be_big5p_pair);

struct variant {
    const char *name;
    const char *module_path;
    const char *translit_path;
    bool library_exists;
    bool has_transliterate;
    // Only UCS-2BE%BIG5+ exports ucs2be_desc and big5p_desc.
    bool exports_tables;
    // Which tables allocate private data (init_udata): the UCS-2BE reader
    // keeps its byte order there; UTF-8, UTF-16 (whose name fixes its order),
    // BIG5+ and the UCS-2BE writer keep nothing (codec_samples.h).
    bool from_udata;
    bool to_udata;
    sample_conversion sample;

    // The record and each table's private data.
    size_t blocks_per_descriptor() const { return 1 + (from_udata ? 1 : 0) + (to_udata ? 1 : 0); }
};

// Names the case in failure messages.
void PrintTo(const variant &c, std::ostream *os) {
    *os << c.name;
}

// UCS-2BE%BIG5+ with each kind of transliteration library.
const variant VARIANTS[] = {
    {"fixture", ICV_MODULE_TRANSLIT_PATH, ICV_TRANSLIT_FIXTURE_PATH, true, true, true, true, false,
     FROM_UCS2BE},
    {"nosym", ICV_MODULE_NOSYM_PATH, ICV_TRANSLIT_NOSYM_PATH, true, false, true, true, false,
     FROM_UCS2BE},
    {"absent", ICV_MODULE_ABSENT_PATH, ICV_TRANSLIT_ABSENT_PATH, false, false, true, true, false,
     FROM_UCS2BE},
};

// Every module of the family (modules/pairs.txt), loading the fixture.
std::vector<variant> family_cases() {
    std::vector<variant> cases;
    for (const icv_test::family_variant &v : icv_test::FAMILY_VARIANTS) {
        const icv_family::module_pair &pair = *v.pair;
        cases.push_back({pair.name, v.translit_path, ICV_TRANSLIT_FIXTURE_PATH, true, true,
                         std::string(pair.exports) == "exports.map",
                         icv_test::samples_of(pair.reads).reader_keeps_state,
                         icv_test::samples_of(pair.writes).writer_keeps_state, sample_of(pair)});
    }
    return cases;
}

const std::vector<variant> FAMILY_CASES = family_cases();

struct opener {
    const char *name;
    bool with_word;
    uint32_t word;

    void *open(const loaded_module &m) const {
        return with_word ? m.open_attr(static_cast<int>(word), UNREADABLE) : m.open();
    }
};

// Names the case in failure messages.
void PrintTo(const opener &c, std::ostream *os) {
    *os << c.name;
}

const opener OPENERS[] = {
    {"open", false, 0},
    {"open_attr_zero", true, 0},
    {"open_attr_translit", true, BEH_NON_ID_TRANSLIT},
    {"open_attr_undefined_bits", true, 0x800080F4u},
    {"open_attr_all_bits", true, 0xFFFFFFFFu},
};

class ModuleTest : public testing::Test {
  protected:
    static const loaded_module &module_of(const variant &v) {
        const loaded_module &m = module_at(v.module_path);
        EXPECT_TRUE(m.complete(v.exports_tables))
            << v.module_path << " lacks an entry point or table";
        return m;
    }
    void TearDown() override { alloc_probe::fail_nth_allocation(0); }
};

// The transliteration handle and function of a record, against what the
// loader itself reports for the variant's library.
void expect_translit_binding(const generic_iconv_state *st, const variant &v) {
    if (!v.library_exists) {
        EXPECT_EQ(st->translit_lib, nullptr);
        EXPECT_EQ(st->translit_fn, nullptr);
        return;
    }
    void *handle = dlopen(v.translit_path, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << "an open descriptor keeps its library loaded";
    EXPECT_EQ(st->translit_lib, handle);
    void *expected_fn = v.has_transliterate ? dlsym(handle, TRANSLIT_SYMBOL) : nullptr;
    EXPECT_EQ(reinterpret_cast<void *>(st->translit_fn), expected_fn);
    dlclose(handle);
}

class OpenTest : public ModuleTest,
                 public testing::WithParamInterface<std::tuple<variant, opener>> {};

TEST_P(OpenTest, AFreshRecordBindsBothTablesAndStoresTheWordUnchanged) {
    const auto &[v, how] = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    block_tracker tracker(m.code_address());

    errno = ERRNO_SENTINEL;
    void *cd = how.open(m);
    const int open_errno = errno;
    ASSERT_NE(cd, icv_open_failure());
    ASSERT_NE(cd, nullptr);

    EXPECT_EQ(open_errno, ERRNO_SENTINEL) << "a missing library or symbol reports nothing";
    const auto *st = static_cast<const generic_iconv_state *>(cd);
    EXPECT_EQ(st->flags, how.word);
    if (v.exports_tables) {
        EXPECT_EQ(st->from_enc, m.ucs2be_desc);
        EXPECT_EQ(st->to_enc, m.big5p_desc);
    } else {
        EXPECT_NE(st->from_enc, nullptr);
        EXPECT_NE(st->to_enc, nullptr);
        EXPECT_NE(st->from_enc, st->to_enc);
    }
    EXPECT_EQ(st->from_enc_udata != nullptr, v.from_udata);
    EXPECT_EQ(st->to_enc_udata != nullptr, v.to_udata);
    EXPECT_EQ(st->hex_match_len, 0u);
    EXPECT_EQ(st->_errno, 0);
    EXPECT_EQ(st->non_id_count, 0u);
    EXPECT_EQ(st->via_iconvstr, 0);
    expect_translit_binding(st, v);
    EXPECT_EQ(tracker.allocations_seen(), v.blocks_per_descriptor());

    m.close(cd);
    EXPECT_EQ(tracker.live_blocks(), 0u);
    EXPECT_FALSE(library_is_loaded(v.translit_path)) << "close unloads the library";
}

INSTANTIATE_TEST_SUITE_P(Variants, OpenTest,
                         testing::Combine(testing::ValuesIn(VARIANTS), testing::ValuesIn(OPENERS)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(
    Family, OpenTest, testing::Combine(testing::ValuesIn(FAMILY_CASES), testing::ValuesIn(OPENERS)),
    [](const auto &info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

struct failing_allocation {
    const char *name;
    size_t nth;  // counted from the start of the open call
};

// Names the case in failure messages.
void PrintTo(const failing_allocation &c, std::ostream *os) {
    *os << c.name;
}

const failing_allocation FAILING_ALLOCATIONS[] = {
    {"record", 1},
    {"ucs2_private_data", 2},
};
// The rest of the family allocates the record alone.
const failing_allocation FAMILY_FAILING_ALLOCATIONS[] = {
    {"record", 1},
};

class OpenFailureTest
    : public ModuleTest,
      public testing::WithParamInterface<std::tuple<variant, failing_allocation, opener>> {};

TEST_P(OpenFailureTest, FailsWithEnomemAndLeavesNothingBehind) {
    const auto &[v, failure, how] = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    block_tracker tracker(m.code_address());

    errno = ERRNO_SENTINEL;
    alloc_probe::fail_nth_allocation(failure.nth);
    void *cd = how.open(m);
    const int open_errno = errno;
    alloc_probe::fail_nth_allocation(0);

    EXPECT_EQ(cd, icv_open_failure());
    EXPECT_EQ(open_errno, ENOMEM);
    EXPECT_EQ(tracker.failures_seen(), 1u) << "the failed allocation was the module's own";
    EXPECT_EQ(tracker.allocations_seen(), failure.nth - 1);
    EXPECT_EQ(tracker.live_blocks(), 0u);
    EXPECT_FALSE(library_is_loaded(v.translit_path));
}

INSTANTIATE_TEST_SUITE_P(Variants, OpenFailureTest,
                         testing::Combine(testing::ValuesIn(VARIANTS),
                                          testing::ValuesIn(FAILING_ALLOCATIONS),
                                          testing::ValuesIn(OPENERS)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(Family, OpenFailureTest,
                         testing::Combine(testing::ValuesIn(FAMILY_CASES),
                                          testing::ValuesIn(FAMILY_FAILING_ALLOCATIONS),
                                          testing::ValuesIn(OPENERS)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

// Where the dynamic loader's code lies: its allocations while loading the
// transliteration library are the open's too.
const void *loader_address() {
    return reinterpret_cast<const void *>(getauxval(AT_BASE));
}

// Allocation calls a successful open makes on this thread, the loader's
// included, with no descriptor holding the library beforehand.
size_t allocations_of_an_open(const loaded_module &m, const opener &how) {
    const size_t before = alloc_probe::thread_allocations();
    void *cd = how.open(m);
    const size_t made = alloc_probe::thread_allocations() - before;
    EXPECT_NE(cd, icv_open_failure());
    if (cd != icv_open_failure()) {
        m.close(cd);
    }
    return made;
}

class OpenAllocationSweepTest : public ModuleTest,
                                public testing::WithParamInterface<std::tuple<variant, opener>> {};

// Each allocation the open makes fails in turn. Failing the record or the
// private data fails the open; failing one of the loader's only costs the
// library, which is optional. Either way neither the module nor the loader
// keeps a block, and no library stays loaded.
TEST_P(OpenAllocationSweepTest, EachAllocationFailsInTurnAndNothingIsLeftBehind) {
    const auto &[v, how] = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    ASSERT_FALSE(library_is_loaded(v.translit_path));
    const size_t made = allocations_of_an_open(m, how);
    ASSERT_GE(made, v.blocks_per_descriptor());
    if (v.library_exists) {
        EXPECT_GT(made, v.blocks_per_descriptor()) << "loading the library allocates";
    }
    size_t failed_opens = 0;
    for (size_t nth = 1; nth <= made; ++nth) {
        for (const void *owner : {m.code_address(), loader_address()}) {
            SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(made) +
                         (owner == loader_address() ? ", loader's blocks" : ", module's blocks"));
            block_tracker tracker(owner);
            errno = ERRNO_SENTINEL;
            alloc_probe::fail_nth_allocation(nth);
            void *cd = how.open(m);
            const int open_errno = errno;
            alloc_probe::fail_nth_allocation(0);
            if (cd == icv_open_failure()) {
                EXPECT_EQ(open_errno, ENOMEM);
                ++failed_opens;
            } else {
                m.close(cd);
            }
            dlerror();  // a failed load keeps its message until asked
            EXPECT_EQ(tracker.live_blocks(), 0u);
            EXPECT_FALSE(library_is_loaded(v.translit_path));
        }
    }
    EXPECT_EQ(failed_opens, 2 * v.blocks_per_descriptor()) << "the record and the private data";
}

INSTANTIATE_TEST_SUITE_P(Variants, OpenAllocationSweepTest,
                         testing::Combine(testing::ValuesIn(VARIANTS), testing::ValuesIn(OPENERS)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(Family, OpenAllocationSweepTest,
                         testing::Combine(testing::ValuesIn(FAMILY_CASES),
                                          testing::ValuesIn(OPENERS)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

class DescriptorTest : public ModuleTest, public testing::WithParamInterface<variant> {};

TEST_P(DescriptorTest, CloseOfANullDescriptorSetsEbadf) {
    const variant &v = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    errno = 0;
    m.close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

TEST_P(DescriptorTest, EachDescriptorOwnsItsDataAndItsLibraryHandle) {
    const variant &v = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    block_tracker tracker(m.code_address());

    void *first = m.open();
    void *second = m.open();
    ASSERT_NE(first, icv_open_failure());
    ASSERT_NE(second, icv_open_failure());
    ASSERT_NE(first, second);
    const auto *second_st = static_cast<const generic_iconv_state *>(second);
    if (v.from_udata) {
        EXPECT_NE(static_cast<const generic_iconv_state *>(first)->from_enc_udata,
                  second_st->from_enc_udata);
    }

    m.close(first);
    EXPECT_EQ(library_is_loaded(v.translit_path), v.library_exists)
        << "the other descriptor still holds the library";
    expect_translit_binding(second_st, v);
    EXPECT_EQ(tracker.live_blocks(), v.blocks_per_descriptor());

    m.close(second);
    EXPECT_FALSE(library_is_loaded(v.translit_path));
    EXPECT_EQ(tracker.live_blocks(), 0u);
}

// With or without a transliteration library the descriptor converts: "A",
// U+4E00 and, from Unicode, U+00E9, which BIG5+ lacks.
TEST_P(DescriptorTest, ConvertsWhateverTheLibraryOffers) {
    const variant &v = GetParam();
    const loaded_module &m = module_of(v);
    ASSERT_TRUE(m.complete(v.exports_tables));
    void *cd = m.open();
    ASSERT_NE(cd, icv_open_failure());
    std::vector<unsigned char> input = v.sample.input;
    char output[10] = {};
    char *in = reinterpret_cast<char *>(input.data());
    char *out = output;
    size_t in_left = input.size();
    size_t out_left = sizeof output;

    const size_t result = m.iconv(cd, &in, &in_left, &out, &out_left);
    m.close(cd);

    EXPECT_EQ(result, v.sample.non_identical);
    EXPECT_EQ(in_left, 0u);
    EXPECT_EQ(std::vector<unsigned char>(output, out), v.sample.output);
}

INSTANTIATE_TEST_SUITE_P(Variants, DescriptorTest, testing::ValuesIn(VARIANTS),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Family, DescriptorTest, testing::ValuesIn(FAMILY_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
