// The family's table (modules/pairs.txt) against the modules built from it:
// each row's file is a module of the build tree that reads and writes the
// codecs the row says, and no two rows claim the same codecs, which the
// converter chooses its module by.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "loader/icv_loader.h"
#include "modules/family.h"

namespace {

using icv_family::codec;
using icv_family::module_pair;

// "AB" as the codec writes it.
std::string ascii_ab(codec side) {
    switch (side) {
        case codec::ucs2be:
        case codec::utf16be:
            return std::string("\0A\0B", 4);
        case codec::utf16le:
            return std::string("A\0B\0", 4);
        case codec::ucs4: {
            const uint32_t units[] = {'A', 'B'};
            return std::string(reinterpret_cast<const char *>(units), sizeof units);
        }
        case codec::utf8:
        case codec::big5p:
            break;
    }
    return "AB";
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
