// big5pconv --missing=translit with whatever stands at the module's
// transliteration library path: the tree's own library, which the build
// tree's modules load, or something that is no usable library. The
// converter is the caller the module must never take down: it must end on
// its own, promptly, with the output of a module without the library.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

using namespace std::chrono_literals;

// Letters with accents, a ligature and Cyrillic, non-identical in BIG5+, which
// the libraries know simpler forms of, around an ideograph it has.
constexpr const char TEXT_UTF8[] =
    "caf\xC3\xA9 \xC3\x86 \xC3\xAC \xE4\xB8\xAD \xD0\x9C\xD0\xB8\xD1\x80";

// What stands at the library path while the converter runs.
enum class at_path { as_built, fifo };

struct library_case {
    const char *name;
    const char *from_code;
    // --module, or nullptr for the module big5pconv finds beside itself.
    const char *module;
    at_path setup;
    // Converted directly, in this process, for the output to expect; for the
    // cases that must not transliterate, a module without a library.
    const char *reference_module;
    bool transliterates;
};

void PrintTo(const library_case &c, std::ostream *os) {
    *os << c.name;
}

const library_case LIBRARY_CASES[] = {
    {"TreeModuleUcs2be", "UCS-2BE", nullptr, at_path::as_built, ICV_MODULE_IDEOXLAT_PATH, true},
    {"TreeModuleUtf8", "UTF-8", nullptr, at_path::as_built, ICV_MODULE_UTF8_BIG5P_PATH, true},
    {"Fixture", "UCS-2BE", ICV_MODULE_TRANSLIT_PATH, at_path::as_built, ICV_MODULE_TRANSLIT_PATH,
     true},
    {"Absent", "UCS-2BE", ICV_MODULE_ABSENT_PATH, at_path::as_built, ICV_MODULE_ABSENT_PATH, false},
    {"NoTransliterate", "UCS-2BE", ICV_MODULE_NOSYM_PATH, at_path::as_built, ICV_MODULE_ABSENT_PATH,
     false},
    {"UnresolvedFunction", "UCS-2BE", ICV_MODULE_UNRESOLVED_PATH, at_path::as_built,
     ICV_MODULE_ABSENT_PATH, false},
    {"DataSymbol", "UCS-2BE", ICV_MODULE_DATA_SYMBOL_PATH, at_path::as_built,
     ICV_MODULE_ABSENT_PATH, false},
    {"Directory", "UCS-2BE", ICV_MODULE_DIRECTORY_PATH, at_path::as_built, ICV_MODULE_ABSENT_PATH,
     false},
    {"Fifo", "UCS-2BE", ICV_MODULE_FIFO_PATH, at_path::fifo, ICV_MODULE_ABSENT_PATH, false},
};

// A FIFO at the path for the test's run; nothing opens it to write, so an
// open to read it would wait for ever.
class fifo_at_path {
  public:
    explicit fifo_at_path(const char *path) : path_(path) {
        unlink(path_);
        if (mkfifo(path_, 0600) != 0) {
            throw std::system_error(errno, std::generic_category(), path_);
        }
    }
    fifo_at_path(const fifo_at_path &) = delete;
    fifo_at_path &operator=(const fifo_at_path &) = delete;
    ~fifo_at_path() { unlink(path_); }

  private:
    const char *path_;
};

class TranslitLibrary : public testing::TestWithParam<library_case> {};

TEST_P(TranslitLibrary, ConvertsAndEndsAsTheReferenceDoes) {
    const library_case &c = GetParam();
    const std::string input = std::string(c.from_code) == "UTF-8"
                                  ? std::string(TEXT_UTF8)
                                  : icv_test::utf8_to_ucs2be(TEXT_UTF8);
    const std::string transliterated =
        module_reference(c.reference_module, BEH_NON_ID_TRANSLIT, input).output;
    const std::string replaced = module_reference(c.reference_module, 0, input).output;
    ASSERT_NE(replaced, "");

    std::optional<fifo_at_path> fifo;
    if (c.setup == at_path::fifo) {
        fifo.emplace(ICV_TRANSLIT_FIFO_PATH);
    }
    std::vector<std::string> args = {"-f", c.from_code, "--missing=translit"};
    if (c.module != nullptr) {
        args.push_back(std::string("--module=") + c.module);
    }
    child_request request;
    request.stdin_data = input;
    request.time_limit = 10s;
    const child_result run = run_converter(args, request);

    EXPECT_FALSE(run.timed_out) << "the converter hung";
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_TRUE(same_bytes(run.out, transliterated));
    EXPECT_EQ(transliterated != replaced, c.transliterates)
        << (c.transliterates ? "nothing was transliterated" : "the reference transliterates");
}

INSTANTIATE_TEST_SUITE_P(AtThePath, TranslitLibrary, testing::ValuesIn(LIBRARY_CASES),
                         [](const testing::TestParamInfo<library_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace converter_test
