// The family's table (modules/pairs.txt) against the modules built from it:
// each row's file is a module of the build tree that reads and writes the
// codecs the row says, and no two rows claim the same codecs, which the
// converter chooses its module by.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "loader/icv_loader.h"
#include "modules/family.h"
#include "tests/engine/codec_samples.h"

namespace {

using icv_family::codec;
using icv_family::module_pair;

// "AB" as the codec spells it.
std::string ascii_ab(codec side) {
    const icv_test::bytes spelt = icv_test::ascii_in_form("AB", icv_test::samples_of(side).ascii);
    return std::string(spelt.begin(), spelt.end());
}

std::string module_folder() {
    std::string path = ICV_MODULE_PATH;
    return path.substr(0, path.rfind('/') + 1);
}

class FamilyTable : public ::testing::TestWithParam<module_pair> {};

TEST_P(FamilyTable, RowNamesTheModuleOfItsCodecs) {
    const module_pair &pair = GetParam();
    EXPECT_EQ(icv_family::pair_between(pair.reads, pair.writes)->file, std::string(pair.file));
    EXPECT_EQ(pair.bound.ascii_char, ascii_ab(pair.writes).size() / 2);

    icv::module module(module_folder() + pair.file);
    icv::descriptor cd = module.open(0);
    const std::string input = ascii_ab(pair.reads);
    const char *in = input.data();
    size_t in_left = input.size();
    char output[16];
    char *out = output;
    size_t out_left = sizeof output;
    icv::call_result r = cd.convert(in, in_left, out, out_left);
    ASSERT_FALSE(r.failed()) << pair.file;
    EXPECT_EQ(in_left, 0u);
    EXPECT_EQ(std::string(output, static_cast<size_t>(out - output)), ascii_ab(pair.writes));
}

INSTANTIATE_TEST_SUITE_P(Pairs, FamilyTable, ::testing::ValuesIn(icv_family::PAIRS),
                         [](const ::testing::TestParamInfo<module_pair> &info) {
                             std::string name = std::string(info.param.from) + "_" + info.param.to;
                             for (char &c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) {
                                     c = c == '+' ? 'P' : '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
