// Ill-formed input of each module's own source (for UTF-8%BIG5+: overlong
// forms, surrogates, values beyond U+10FFFF, stray and cut sequences) at
// every chunk boundary, under every illegal-input option: split at every
// byte offset into two calls, at every two offsets into three, and one byte
// a call, carrying what an EINVAL leaves into the next call and flushing at
// the end, a conversion writes exactly what one call over the whole input
// writes and stops where it stops; and that one call gives the outcome
// spelled by hand. The same for the escapes of each piece, restored by the
// module converting the other way, which writes the ill-formed bytes back.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/family_pair_cases.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr size_t AMPLE = 512;

struct run_outcome {
    bytes output;     // of every call and the flush
    int error = 0;    // errno of the call that stopped, 0 when all converted
    size_t left = 0;  // input bytes not consumed
};

// One call a chunk, the input cut at the offsets (ascending, the last the
// input's size); the bytes an EINVAL leaves go in front of the next chunk,
// as a caller reading a stream does. A flush ends the run, after a stop too.
testing::AssertionResult convert_in_chunks(const icv_api &api, uint32_t word, const bytes &input,
                                           const std::vector<size_t> &cuts, run_outcome &out) {
    session d(api, word);
    out = {};
    size_t pos = 0;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const bool last = k + 1 == cuts.size();
        const bytes chunk(input.begin() + static_cast<ptrdiff_t>(pos),
                          input.begin() + static_cast<ptrdiff_t>(cuts[k]));
        const call_result r = d.convert(chunk, AMPLE);
        append(out.output, r.written);
        pos += chunk.size() - r.in_left;
        if (r.result != ICV_FAILED) {
            if (r.in_left != 0) {
                return testing::AssertionFailure() << "success with input left at " << pos;
            }
            continue;
        }
        if (r.error == EILSEQ || (r.error == EINVAL && last)) {
            out.error = r.error;
            break;
        }
        if (r.error != EINVAL) {
            return testing::AssertionFailure() << "errno " << r.error << " at " << pos;
        }
    }
    out.left = input.size() - pos;
    const call_result f = d.flush(AMPLE);
    if (f.result != 0) {
        return testing::AssertionFailure() << "flush failed with errno " << f.error;
    }
    append(out.output, f.written);
    return testing::AssertionSuccess();
}

// Every way to cut n bytes into two or three chunks, and into n.
std::vector<std::vector<size_t>> chunkings(size_t n) {
    std::vector<std::vector<size_t>> all;
    for (size_t i = 1; i < n; ++i) {
        all.push_back({i, n});
        for (size_t j = i + 1; j < n; ++j) {
            all.push_back({i, j, n});
        }
    }
    std::vector<size_t> bytewise;
    for (size_t i = 1; i <= n; ++i) {
        bytewise.push_back(i);
    }
    all.push_back(bytewise);
    return all;
}

std::string cuts_text(const std::vector<size_t> &cuts) {
    std::string s;
    for (size_t c : cuts) {
        s += std::to_string(c) + " ";
    }
    return s;
}

// Whether every chunking of the input gives what one call gives, which must
// be want; stops at the first difference.
void expect_every_chunking_gives(const icv_api &api, uint32_t word, const bytes &input,
                                 const run_outcome &want) {
    run_outcome whole;
    ASSERT_TRUE(convert_in_chunks(api, word, input, {input.size()}, whole));
    EXPECT_EQ(hex(whole.output), hex(want.output)) << "one call";
    EXPECT_EQ(whole.error, want.error) << "one call";
    EXPECT_EQ(whole.left, want.left) << "one call";
    for (const std::vector<size_t> &cuts : chunkings(input.size())) {
        SCOPED_TRACE("chunks ending at " + cuts_text(cuts));
        run_outcome chunked;
        ASSERT_TRUE(convert_in_chunks(api, word, input, cuts, chunked));
        EXPECT_EQ(hex(chunked.output), hex(whole.output));
        EXPECT_EQ(chunked.error, whole.error);
        EXPECT_EQ(chunked.left, whole.left);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

struct boundary_case {
    const family_pair *pair;
    const illegal_piece *piece;
};

void PrintTo(const boundary_case &c, std::ostream *os) {
    *os << c.pair->module.name << " " << c.piece->name;
}

std::vector<boundary_case> boundary_cases() {
    std::vector<boundary_case> cases;
    for (const family_pair &p : family_pairs()) {
        for (const illegal_piece &piece : p.illegal) {
            cases.push_back({&p, &piece});
        }
    }
    return cases;
}

class FamilyChunkBoundary : public testing::TestWithParam<boundary_case> {};

TEST_P(FamilyChunkBoundary, EveryChunkingWritesWhatOneCallWrites) {
    const family_pair &p = *GetParam().pair;
    const illegal_piece &piece = *GetParam().piece;
    const icv_api *api = api_of(p.module);
    ASSERT_NE(api, nullptr);
    for (const text_frame &f : TEXT_FRAMES) {
        for (const illegal_option &o : ILLEGAL_OPTIONS) {
            const bytes input = framed(p, f, piece);
            SCOPED_TRACE(std::string(f.name) + ", " + o.name + ", input " + hex(input));
            const expected want = illegal_outcome(p, f, piece, o);
            const bool stopped = want.result == ICV_FAILED;
            expect_every_chunking_gives(*api, o.word, input,
                                        {want.output, stopped ? want.error : 0, want.in_left});
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The escapes a module writes for the piece, between letters, read by the
// module converting the other way: the piece's own bytes come back, however
// the escapes are cut.
TEST_P(FamilyChunkBoundary, EscapesOfThePieceRestoreAtEveryChunking) {
    const family_pair &p = *GetParam().pair;
    const illegal_piece &piece = *GetParam().piece;
    if (p.back_path == nullptr) {
        GTEST_SKIP() << "no module writes the source of " << p.module.name;
    }
    const loaded_module &back = module_at(p.back_path);
    ASSERT_TRUE(back.complete()) << p.back_path;
    const bytes bad = concat(piece.units);
    const bytes escaped = target_text(p, "A" + escape_text("IL--", bad) + "B");
    const run_outcome want = {join({source_text(p, "A"), bad, source_text(p, "B")}), 0, 0};
    for (uint32_t word : {BEH_ILLEGAL_FROM_HEX, RESTORING, RESTORING | ALL_ILLEGAL_BITS}) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
        expect_every_chunking_gives(back.api(), word, escaped, want);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OwnSource, FamilyChunkBoundary, testing::ValuesIn(boundary_cases()),
                         [](const auto &info) {
                             return std::string(info.param.pair->module.name) + "_" +
                                    info.param.piece->name;
                         });

}  // namespace
}  // namespace icv_test
