// Restartability over every module of the family: converting in random input
// chunks with random output room, resuming after every E2BIG, carrying the
// bytes an EINVAL leaves into the next chunk and finishing with a flush
// writes exactly the bytes of one call with ample room plus its flush, and
// stops where that call stops. The input is made of each source encoding's
// own characters, problem characters, escapes and pieces of them.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/random_chunks.h"

namespace icv_test {
namespace {

constexpr unsigned CASES = 300;
constexpr size_t MAX_TOKENS = 24;
// Every output group fits in this much room: the fixture's full buffer of
// two-byte characters, or the escape of a four-byte UTF-8 character.
constexpr size_t ROOM_FOR_ANY_GROUP = 128;
constexpr int CALLS_BEFORE_AMPLE_ROOM = 4;

constexpr uint32_t MEANINGFUL_BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};

// Escapes and their pieces, as ASCII in any of the source encodings.
const char *const ESCAPE_TEXT[] = {"IL--41", "NI--E9", "IL--4", "NI--", "IL-", "N", "I", "4G"};

struct module_case {
    const char *name;
    const char *path;
    std::vector<bytes> tokens;    // characters of the source, problem ones among them
    ascii_form ascii_unit_bytes;  // how an ASCII character is spelt in the source
};

void PrintTo(const module_case &m, std::ostream *os) {
    *os << m.name;
}

// Every module of the family, with the tokens of the codec it reads.
std::vector<module_case> module_cases() {
    std::vector<module_case> cases;
    for (const family_module &m : FAMILY_MODULES) {
        const codec_samples &source = samples_of(m.reads);
        cases.push_back({m.name, m.path, source.tokens, source.ascii});
    }
    return cases;
}

class generator : public random_choices {
  public:
    using random_choices::random_choices;

    uint32_t behaviour_word() {
        uint32_t word = 0;
        for (uint32_t bit : MEANINGFUL_BITS) {
            if (one_in(3)) {
                word |= bit;
            }
        }
        return word;
    }

    bytes text(const module_case &m) {
        bytes t;
        const size_t tokens = below(MAX_TOKENS + 1);
        for (size_t i = 0; i < tokens; ++i) {
            if (one_in(3)) {
                add_ascii(t, ESCAPE_TEXT[below(std::size(ESCAPE_TEXT))], m.ascii_unit_bytes);
            } else {
                const bytes &token = m.tokens[below(m.tokens.size())];
                t.insert(t.end(), token.begin(), token.end());
            }
        }
        if (one_in(4)) {
            const bytes &token = m.tokens[below(m.tokens.size())];
            t.insert(t.end(), token.begin(),
                     token.begin() + static_cast<ptrdiff_t>(below(token.size())));
        }
        return t;
    }

    size_t room(int calls_without_progress) {
        static constexpr size_t EDGES[] = {0, 1, 2, 3, 4, 11, 12, 24};
        if (calls_without_progress >= CALLS_BEFORE_AMPLE_ROOM) {
            return ROOM_FOR_ANY_GROUP;
        }
        return one_in(2) ? EDGES[below(std::size(EDGES))] : 1 + below(64);
    }

  private:
    static void add_ascii(bytes &t, const char *text, ascii_form form) {
        const bytes spelt = ascii_in_form(text, form);
        t.insert(t.end(), spelt.begin(), spelt.end());
    }
};

struct run_outcome {
    bytes output;
    int error = 0;    // errno of the call that stopped, 0 when all converted
    size_t stop = 0;  // input offset of the first byte not consumed
};

// One conversion call with ample room, then a flush.
testing::AssertionResult convert_in_one_call(const icv_api &api, uint32_t word, const bytes &input,
                                             run_outcome &out) {
    session d(api, word);
    const size_t ample = (input.size() + 1) * ROOM_FOR_ANY_GROUP;
    const call_result r = d.convert(input, ample);
    if (r.result == ICV_FAILED && r.error != EILSEQ && r.error != EINVAL) {
        return testing::AssertionFailure() << "one call failed with errno " << r.error;
    }
    out.error = r.result == ICV_FAILED ? r.error : 0;
    out.stop = input.size() - r.in_left;
    out.output = r.written;
    const call_result f = d.flush(ample);
    if (f.result != 0) {
        return testing::AssertionFailure() << "flush with ample room failed";
    }
    out.output.insert(out.output.end(), f.written.begin(), f.written.end());
    return testing::AssertionSuccess();
}

// The same input in chunks. Bytes an EINVAL leaves go in front of the next
// chunk, as a caller reading a stream does.
testing::AssertionResult convert_in_chunks(const icv_api &api, generator &gen, uint32_t word,
                                           const bytes &input, run_outcome &out) {
    session d(api, word);
    const std::vector<size_t> cuts = gen.cuts(input.size());
    size_t pos = 0;
    int stuck = 0;
    for (size_t next_cut = 0;;) {
        const size_t limit = cuts[next_cut];
        const size_t room = gen.room(stuck);
        const bytes chunk(input.begin() + static_cast<ptrdiff_t>(pos),
                          input.begin() + static_cast<ptrdiff_t>(limit));
        const call_result r = d.convert(chunk, room);
        if (r.in_advance != chunk.size() - r.in_left || !r.guard_intact ||
            r.room_left != room - r.written.size()) {
            return testing::AssertionFailure() << "pointers and counts disagree at " << pos;
        }
        if (!r.past_output_intact) {
            return testing::AssertionFailure() << "bytes changed past the output at " << pos;
        }
        const bool progress = r.in_advance > 0 || !r.written.empty();
        pos += r.in_advance;
        out.output.insert(out.output.end(), r.written.begin(), r.written.end());
        stuck = progress ? 0 : stuck + 1;
        if (r.result == ICV_FAILED && r.error == E2BIG) {
            if (!progress && room >= ROOM_FOR_ANY_GROUP) {
                return testing::AssertionFailure() << "E2BIG without progress at " << pos;
            }
            continue;
        }
        if (r.result == ICV_FAILED && r.error != EILSEQ && r.error != EINVAL) {
            return testing::AssertionFailure() << "errno " << r.error << " at " << pos;
        }
        const bool last = limit == input.size();
        if (r.result == ICV_FAILED && (r.error == EILSEQ || last)) {
            out.error = r.error;
            break;
        }
        if (r.result != ICV_FAILED && pos != limit) {
            return testing::AssertionFailure() << "success with input left at " << pos;
        }
        if (last) {
            break;
        }
        ++next_cut;
    }
    out.stop = pos;
    const call_result f = d.flush(ROOM_FOR_ANY_GROUP * 8);
    if (f.result != 0) {
        return testing::AssertionFailure() << "flush failed with errno " << f.error;
    }
    out.output.insert(out.output.end(), f.written.begin(), f.written.end());
    return testing::AssertionSuccess();
}

class FamilyRestartability : public testing::TestWithParam<module_case> {};

TEST_P(FamilyRestartability, ChunkedRunsWriteWhatOneCallWrites) {
    const module_case &m = GetParam();
    loaded_module module(m.path);
    ASSERT_TRUE(module.complete()) << m.path;
    generator gen(20261221);
    for (unsigned i = 0; i < CASES; ++i) {
        const uint32_t word = gen.behaviour_word();
        const bytes input = gen.text(m);
        SCOPED_TRACE(testing::Message() << "case " << i << ", word 0x" << std::hex << word
                                        << ", input " << hex(input));
        run_outcome whole;
        ASSERT_TRUE(convert_in_one_call(module.api(), word, input, whole));
        run_outcome chunked;
        ASSERT_TRUE(convert_in_chunks(module.api(), gen, word, input, chunked));
        EXPECT_EQ(hex(chunked.output), hex(whole.output));
        EXPECT_EQ(chunked.error, whole.error);
        EXPECT_EQ(chunked.stop, whole.stop);
        if (HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyRestartability, testing::ValuesIn(module_cases()),
                         [](const testing::TestParamInfo<module_case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace icv_test
