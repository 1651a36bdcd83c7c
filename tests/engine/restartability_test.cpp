// Restartability: converting in random input chunks with random output room,
// resuming after every E2BIG, carrying EINVAL remainders into the next chunk
// and finishing with a flush writes exactly the bytes of one call with ample
// room plus its flush, and stops where that call stops.
#include <ctype.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/random_chunks.h"

namespace icv_test {
namespace {

// Each case is built from its seed alone, seeds 1 to CASES, so a failure can be rerun from the
// seed in its message. Both tests walk the same seeds, and the coverage thresholds are fractions
// of this number.
constexpr unsigned CASES = 400;
constexpr size_t MAX_TOKENS = 24;
// Every output group fits in this much room: the fixture's full buffer is the
// largest (32 bytes), then an escape of a UCS-2 character (12).
constexpr size_t ROOM_FOR_ANY_GROUP = 64;
// After this many calls in a row without progress, generator::room stops drawing and gives
// ROOM_FOR_ANY_GROUP, so a run of rooms such as 0 and 1 cannot keep a loop going forever.
constexpr int CALLS_BEFORE_AMPLE_ROOM = 4;

constexpr uint32_t MEANINGFUL_BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};
// Nine bits, 0, 1 and 8 to 14. behaviour_word draws arbitrary values only for the bits outside
// this mask.
constexpr uint32_t MEANINGFUL_MASK = 0x7F03u;
// Drawn more often than the other bits, since restoring escapes is what makes the converter hold
// characters between calls. The coverage test clears them to see whether they changed the output.
constexpr uint32_t RESTORE_BITS = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

// Found in BIG5+.
constexpr uint16_t MAPPED[] = {0x00A7, 0x3000, 0x4E00, 0x9FA5, 0x9FA6, 0xFFE5};
// Not in BIG5+; the fixture library has a behaviour for all but the first four.
constexpr uint16_t NON_IDENTICAL[] = {0x0080, 0x00A0, 0x00A6, 0xFFFD, 0x00E9, 0x00C6,
                                      0x2603, 0x00C0, 0x00E8, 0x00EA, 0x00EB, 0x00EC};
// NUL, byte-order mark and illegal units.
constexpr uint16_t SPECIAL[] = {0x0000, 0xFEFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF};
constexpr char DIGITS[] = "0123456789ABCDEFabcdef";

// Generated input: UCS-2 units, perhaps followed by one odd byte.
struct source_text {
    std::vector<uint16_t> units;
    std::optional<unsigned char> odd_byte;

    // High byte first, so 0x4E00 becomes 4E 00. The odd byte goes last, which makes the length odd
    // and ends the input inside a unit.
    bytes encoded() const {
        bytes b;
        for (uint16_t u : units) {
            b.push_back(static_cast<unsigned char>(u >> 8));
            b.push_back(static_cast<unsigned char>(u & 0xFF));
        }
        if (odd_byte) {
            b.push_back(*odd_byte);
        }
        return b;
    }
};

// All choices come from the one rng_, so the order of calls is part of a case: word, text, cuts,
// then the rooms drawn while converting. Both tests keep to that order for the first three and so
// see the same cases; a draw added or moved in one of them would break this.
class generator : public random_choices {
  public:
    using random_choices::random_choices;
    template <typename T, size_t N>
    T pick(const T (&items)[N]) {
        // N counts a string literal's terminator, so pick("NIL-4G") chooses among seven values,
        // NUL included.
        return items[below(N)];
    }

    uint32_t behaviour_word() {
        uint32_t word = 0;
        for (uint32_t bit : MEANINGFUL_BITS) {
            // A restore bit is set in half of the words, another bit in a third.
            if (one_in((bit & RESTORE_BITS) != 0 ? 2 : 3)) {
                word |= bit;
            }
        }
        // One word in four also gets random bits outside the mask. Both runs of a case use the
        // same word, so whatever these bits do has to come out alike.
        if (one_in(4)) {
            word |= static_cast<uint32_t>(rng_()) & ~MEANINGFUL_MASK;
        }
        return word;
    }

    source_text text() {
        source_text t;
        // From 0 to MAX_TOKENS tokens. With none and no odd byte the input is empty, which both
        // runs must handle too.
        const size_t tokens = below(MAX_TOKENS + 1);
        for (size_t i = 0; i < tokens; ++i) {
            add_token(t.units);
        }
        if (one_in(4)) {
            t.odd_byte = static_cast<unsigned char>(below(256));
        }
        return t;
    }

    size_t room(int calls_without_progress) {
        // No room at all, room for one byte or one two-byte code, and one byte short of and
        // exactly a 12-byte escape.
        static constexpr size_t EDGES[] = {0, 1, 2, 11, 12};
        if (calls_without_progress >= CALLS_BEFORE_AMPLE_ROOM) {
            return ROOM_FOR_ANY_GROUP;
        }
        // Half of the rooms are edges, a quarter lie in 3 to 32 and a quarter in 33 to 132, so the
        // last range holds even the largest group of 32 bytes.
        switch (below(4)) {
            case 0:
            case 1:
                return pick(EDGES);
            case 2:
                return 3 + below(30);
            default:
                return 33 + below(100);
        }
    }

  private:
    // Length 6 makes a whole sequence, such as IL--4E. A smaller length stops inside the prefix or
    // after one digit, and whatever token follows then continues or breaks it.
    void add_escape(std::vector<uint16_t> &units, size_t length) {
        const char *prefix = one_in(2) ? "IL--" : "NI--";
        for (size_t i = 0; i < length; ++i) {
            units.push_back(static_cast<uint16_t>(i < 4 ? prefix[i] : pick(DIGITS)));
        }
    }

    // Two of the eight choices are whole escapes and one is a truncated one, so that sequences are
    // frequent enough to be split by cuts. The default adds a single character that starts,
    // continues or spoils a sequence.
    void add_token(std::vector<uint16_t> &units) {
        switch (below(8)) {
            case 0:
                // Printable ASCII, 0x20 to 0x7E.
                units.push_back(static_cast<uint16_t>(0x20 + below(0x5F)));
                break;
            case 1:
                units.push_back(pick(MAPPED));
                break;
            case 2:
                units.push_back(pick(NON_IDENTICAL));
                break;
            case 3:
                units.push_back(pick(SPECIAL));
                break;
            case 4:
            case 5:
                add_escape(units, 6);
                break;
            case 6:
                add_escape(units, 1 + below(5));
                break;
            default:
                units.push_back(static_cast<uint16_t>(pick("NIL-4G")));
                break;
        }
    }
};

// ---- Sequences in the text ------------------------------------------------

const char *prefix_started_by(uint16_t unit, uint32_t word) {
    if ((word & BEH_ILLEGAL_FROM_HEX) != 0 && unit == 'I') {
        return "IL--";
    }
    if ((word & BEH_NON_ID_FROM_HEX) != 0 && unit == 'N') {
        return "NI--";
    }
    return nullptr;
}

bool fits_sequence(const char *prefix, size_t position, uint16_t unit) {
    if (position < 4) {
        return unit == static_cast<unsigned char>(prefix[position]);
    }
    // The range check comes first because isxdigit is defined only for unsigned char values and
    // EOF, while a unit may be as large as 0xFFFF.
    return unit < 0x80 && isxdigit(unit) != 0;
}

// Whether units [start, end) can open a sequence that starts at start.
bool opens_sequence(const std::vector<uint16_t> &units, size_t start, size_t end, uint32_t word) {
    // Reads units[start] before any bound is checked, so start must be a valid index. The end is
    // checked next, and more than six units can't belong to one sequence.
    const char *prefix = prefix_started_by(units[start], word);
    if (prefix == nullptr || end > units.size() || end - start > 6) {
        return false;
    }
    for (size_t i = start; i < end; ++i) {
        if (!fits_sequence(prefix, i - start, units[i])) {
            return false;
        }
    }
    return true;
}

// ---- The two runs ----------------------------------------------------------

enum class ending { converted, eilseq, einval };

const char *name_of(ending e) {
    switch (e) {
        case ending::converted:
            return "converted";
        case ending::eilseq:
            return "EILSEQ";
        case ending::einval:
            return "EINVAL";
    }
    return "?";
}

struct run_outcome {
    bytes output;
    ending end = ending::converted;
    size_t stop = 0;  // input offset of the first byte not consumed
};

// Gives nothing for E2BIG or an unexpected errno. The chunked run deals with E2BIG before it asks;
// in the single call, whose room is ample, either one is a failure.
std::optional<ending> ending_of(const call_result &r) {
    if (r.result != ICV_FAILED) {
        return ending::converted;
    }
    if (r.error == EILSEQ) {
        return ending::eilseq;
    }
    if (r.error == EINVAL) {
        return ending::einval;
    }
    return std::nullopt;
}

// One conversion call with ample room, then a flush.
testing::AssertionResult convert_in_one_call(uint32_t word, const bytes &input, run_outcome &out) {
    session d(linked_api(), word);
    // Room for a full group from every input byte and one more, so 4 bytes get 320 and an empty
    // input still gets 64.
    const size_t ample = input.size() * ROOM_FOR_ANY_GROUP + ROOM_FOR_ANY_GROUP;
    const call_result r = d.convert(input, ample);
    const std::optional<ending> end = ending_of(r);
    if (!end) {
        return testing::AssertionFailure() << "one call failed with errno " << r.error;
    }
    out.end = *end;
    // If 5 bytes end in EINVAL with 1 left, the stop is 4.
    out.stop = input.size() - r.in_left;
    out.output = r.written;
    // Characters held as a possible sequence come out only here. The flush follows EILSEQ and
    // EINVAL as well, just as in chunked_run, or the two outputs could not be compared.
    const call_result f = d.flush(ample);
    if (f.result != 0) {
        return testing::AssertionFailure() << "flush with ample room failed";
    }
    out.output.insert(out.output.end(), f.written.begin(), f.written.end());
    return testing::AssertionSuccess();
}

// Drives one descriptor through all the chunks of an input, so conversion state carries over
// between calls. It keeps references to the generator, input and reference, which must outlive it,
// and its position and output only grow, so an object serves for one run.
class chunked_run {
  public:
    chunked_run(generator &gen, uint32_t word, const bytes &input, std::vector<size_t> cuts,
                const bytes &reference)
        : gen_(gen),
          d_(linked_api(), word),
          input_(input),
          cuts_(std::move(cuts)),
          reference_(reference) {}

    testing::AssertionResult run(run_outcome &out) {
        size_t next_cut = 0;
        int stuck = 0;
        while (true) {
            const size_t limit = cuts_[next_cut];
            const size_t room = gen_.room(stuck);
            // Starts at the first unconsumed byte, not at the previous cut, so whatever a call
            // left is offered again. With cuts 3 and 6, the first chunk is bytes 0 to 2; it
            // consumes 2 and ends in EINVAL, and the next chunk is bytes 2 to 5.
            const bytes chunk(input_.begin() + static_cast<ptrdiff_t>(pos_),
                              input_.begin() + static_cast<ptrdiff_t>(limit));
            const call_result r = d_.convert(chunk, room);
            // Must come before pos_ and output_ are advanced, as the checks add this call's counts
            // to the old values.
            if (auto failure = check_return(r, chunk.size(), room)) {
                return *failure << " (input " << pos_ << ".." << limit << ", room " << room << ")";
            }
            // Consuming without writing is progress too: a character may be taken in and held
            // until its sequence is decided.
            const bool progress = r.in_advance > 0 || !r.written.empty();
            pos_ += r.in_advance;
            append(r.written);
            stuck = progress ? 0 : stuck + 1;
            if (r.result == ICV_FAILED && r.error == E2BIG) {
                // A call that neither reads nor writes in room for any group would be repeated
                // without end.
                if (!progress && room >= ROOM_FOR_ANY_GROUP) {
                    return testing::AssertionFailure() << "E2BIG without progress at " << pos_;
                }
                // The same limit is tried again with a newly drawn room.
                continue;
            }
            const std::optional<ending> end = ending_of(r);
            if (!end) {
                return testing::AssertionFailure() << "errno " << r.error << " at " << pos_;
            }
            if (*end == ending::converted && pos_ != limit) {
                return testing::AssertionFailure() << "success with input left at " << pos_;
            }
            // A unit has two bytes, so only a single byte can be left incomplete.
            if (*end == ending::einval && r.in_left != 1) {
                return testing::AssertionFailure() << "EINVAL with " << r.in_left << " bytes left";
            }
            // An illegal character ends the run wherever it occurs, while EINVAL at an inner cut
            // just means the rest is in the next chunk. The last cut is the input's size, so
            // next_cut cannot run past the end.
            if (*end == ending::eilseq || limit == input_.size()) {
                out.end = *end;
                break;
            }
            ++next_cut;
        }
        out.stop = pos_;
        if (auto failure = flush()) {
            return *failure;
        }
        out.output = output_;
        return testing::AssertionSuccess();
    }

  private:
    // Pointers and counts agree, the input stops at a character boundary and
    // everything written so far is where the reference has it.
    std::optional<testing::AssertionResult> check_return(const call_result &r, size_t in_count,
                                                         size_t room) {
        if (r.in_advance != in_count - r.in_left) {
            return testing::AssertionFailure() << "input pointer and count disagree";
        }
        if (r.room_left != room - r.written.size() || !r.guard_intact) {
            return testing::AssertionFailure() << "output pointer and room disagree";
        }
        if (!r.past_output_intact) {
            return testing::AssertionFailure() << "bytes changed past the output pointer";
        }
        // Units are two bytes long, so the total consumed must be even, wherever the chunk was
        // cut.
        if ((pos_ + r.in_advance) % 2 != 0) {
            return testing::AssertionFailure() << "input left inside a character";
        }
        if (r.result != ICV_FAILED && r.error != 0) {
            return testing::AssertionFailure() << "success with errno " << r.error;
        }
        const size_t end = output_.size() + r.written.size();
        // Comparing after each call reports the first one that goes wrong. The length test comes
        // first, since std::equal would otherwise read past the end of the reference.
        if (end > reference_.size() ||
            !std::equal(r.written.begin(), r.written.end(),
                        reference_.begin() + static_cast<ptrdiff_t>(output_.size()))) {
            return testing::AssertionFailure()
                   << "wrote " << hex(r.written) << " after " << output_.size() << " bytes";
        }
        return std::nullopt;
    }

    // A flush is all or nothing: when it fails it must report E2BIG, write nothing and leave the
    // room unchanged, and it is then repeated with another room. The bytes it finally writes are
    // compared by the test, as part of the whole output.
    std::optional<testing::AssertionResult> flush() {
        int stuck = 0;
        while (true) {
            const size_t room = gen_.room(stuck);
            const call_result f = d_.flush(room);
            if (f.result == 0) {
                append(f.written);
                return std::nullopt;
            }
            if (f.error != E2BIG || !f.written.empty() || f.room_left != room) {
                return testing::AssertionFailure()
                       << "failed flush wrote or moved with room " << room;
            }
            if (room >= ROOM_FOR_ANY_GROUP) {
                return testing::AssertionFailure() << "flush E2BIG with ample room";
            }
            ++stuck;
        }
    }

    void append(const bytes &b) { output_.insert(output_.end(), b.begin(), b.end()); }

    generator &gen_;
    session d_;
    const bytes &input_;
    const std::vector<size_t> cuts_;
    const bytes &reference_;
    size_t pos_ = 0;
    bytes output_;
};

std::string describe(unsigned seed, uint32_t word, const bytes &input,
                     const std::vector<size_t> &cuts) {
    std::ostringstream os;
    os << "seed " << seed << ", word 0x" << std::hex << word << std::dec << ", input " << hex(input)
       << ", cuts";
    for (size_t c : cuts) {
        os << ' ' << c;
    }
    return os.str();
}

TEST(Restartability, ChunkedConversionWritesWhatOneCallWrites) {
    unsigned failures = 0;
    // Stops after three failing seeds, so that a general fault does not fill the log with hundreds
    // of cases.
    for (unsigned seed = 1; seed <= CASES && failures < 3; ++seed) {
        generator gen(seed);
        const uint32_t word = gen.behaviour_word();
        const source_text source = gen.text();
        const bytes input = source.encoded();
        const std::vector<size_t> cuts = gen.cuts(input.size());
        SCOPED_TRACE(describe(seed, word, input, cuts));

        run_outcome whole;
        ASSERT_TRUE(convert_in_one_call(word, input, whole));
        run_outcome chunked;
        const testing::AssertionResult ran =
            chunked_run(gen, word, input, cuts, whole.output).run(chunked);
        EXPECT_TRUE(ran);
        EXPECT_EQ(hex(chunked.output), hex(whole.output));
        EXPECT_STREQ(name_of(chunked.end), name_of(whole.end));
        EXPECT_EQ(chunked.stop, whole.stop);
        // The EXPECT checks report but do not return a result, so the same conditions are tested
        // again to count the failing seeds.
        if (!ran || chunked.output != whole.output || chunked.end != whole.end ||
            chunked.stop != whole.stop) {
            ++failures;
        }
    }
}

// Whether some cut falls inside a possible sequence, so that characters are
// held from one call to the next.
bool holds_across_a_cut(const std::vector<size_t> &cuts, const source_text &t, uint32_t word) {
    // The last cut is the end of the input and splits nothing, so it is left out; cuts is never
    // empty.
    return std::any_of(cuts.begin(), cuts.end() - 1, [&](size_t at) {
        const size_t unit = at / 2;
        // A sequence has six units, so one still open at the cut started at most five units before
        // it. A cut at byte 14 follows unit 6, and starts 2 to 6 are tried. For an odd cut, the
        // split unit itself is not counted.
        for (size_t start = unit >= 5 ? unit - 5 : 0; start < unit; ++start) {
            if (opens_sequence(t.units, start, unit, word)) {
                return true;
            }
        }
        return false;
    });
}

// The generated cases reach what the property is about.
TEST(Restartability, CasesCoverTheInterestingEndings) {
    size_t eilseq = 0, einval = 0, restored = 0, cut = 0, held = 0;
    for (unsigned seed = 1; seed <= CASES; ++seed) {
        generator gen(seed);
        const uint32_t word = gen.behaviour_word();
        const source_text source = gen.text();
        const bytes input = source.encoded();
        const std::vector<size_t> cuts = gen.cuts(input.size());
        run_outcome whole, unrestored;
        ASSERT_TRUE(convert_in_one_call(word, input, whole));
        // The same input without the restore bits: a different output shows that some escape was
        // in fact turned back into a character or held as one.
        ASSERT_TRUE(convert_in_one_call(word & ~RESTORE_BITS, input, unrestored));
        eilseq += whole.end == ending::eilseq ? 1 : 0;
        einval += whole.end == ending::einval ? 1 : 0;
        restored += whole.output != unrestored.output ? 1 : 0;
        cut += cuts.size() > 1 ? 1 : 0;
        held += holds_across_a_cut(cuts, source, word) ? 1 : 0;
    }
    // Minimum counts out of the 400 cases: 20 for each of the two errors, 40 restored, 200 cut at
    // least once and 20 with a sequence open at a cut. A change to the generator that makes these
    // rare fails here, rather than leaving the property test passing on dull inputs.
    EXPECT_GE(eilseq, CASES / 20);
    EXPECT_GE(einval, CASES / 20);
    EXPECT_GE(restored, CASES / 10);
    EXPECT_GE(cut, CASES / 2);
    EXPECT_GE(held, CASES / 20);
}

}  // namespace
}  // namespace icv_test
