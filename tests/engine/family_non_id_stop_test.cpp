// A descriptor that asks to stop before characters its target lacks, over
// the modules of the family: the call ends before the first such character
// with ICV_NON_ID_STOP, whatever ran before it (ASCII copied, units looked up
// in vector blocks, the per-character step), and a pass converts it under the
// behaviour word. Illegal input and lack of room end a call where they come
// first. A descriptor that never asks, or turns the stop off again, converts
// exactly as one that was never told.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/family_pair_cases.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/random_chunks.h"

namespace icv_test {
namespace {

// Drives descriptors that end a call before a character the target lacks, and checks where they
// stop, what they write and how granted passes let characters through. Scripted scenarios combine
// the lacking characters of each pair with behaviour words and prefixes, and replay them with
// run_scenario. A separate test exercises the control requests themselves. Two randomized tests
// follow: one compares a caller that stops and passes its way through chunks with a single
// uninterrupted call, the other feeds three descriptors the same calls and compares them step by
// step. Stop and pass settings live in the descriptor, so the order of control and convert calls
// matters throughout.
constexpr size_t AMPLE = 1024;

// Lengths around the blocks of the runs: 4 and 8 units, 16 bytes of ASCII.
constexpr size_t PREFIX_LENGTHS[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 65};
// For the nonzero words: nothing, one past a block of four, one past 16 ASCII bytes, and a whole
// number of 8-unit blocks.
constexpr size_t FEW_PREFIX_LENGTHS[] = {0, 5, 17, 40};

// Lower case and digits: none may start an escape.
constexpr std::string_view ASCII_LETTERS = "abcdefghjklmopqrstuvwxyz0123456789";

// In a mixed prefix every third character is an ideograph, so ASCII runs are at most two
// characters long.
enum class prefix_kind { ascii, ideographs, mixed };

// One text in both encodings, grown together so that target is exactly what converting source
// should write.
struct source_and_target {
    bytes source;
    bytes target;
};

source_and_target prefix_of(const family_pair &p, prefix_kind kind, size_t n) {
    source_and_target t;
    for (size_t i = 0; i < n; ++i) {
        // A mixed prefix of five is "a", "b", an ideograph, "d", "e": positions with i % 3 == 2
        // take the ideograph, and the letter index moves on past them. Letters wrap around after
        // the 34 in ASCII_LETTERS, which the longest prefixes reach.
        const bool ascii = kind == prefix_kind::ascii || (kind == prefix_kind::mixed && i % 3 != 2);
        if (ascii) {
            const std::string_view letter = ASCII_LETTERS.substr(i % ASCII_LETTERS.size(), 1);
            append(t.source, source_text(p, letter));
            append(t.target, target_text(p, letter));
        } else {
            append(t.source, p.ideograph_in);
            append(t.target, p.ideograph_out);
        }
    }
    return t;
}

// The returned text becomes part of a test name, so it must stay distinct for each kind and use
// characters a test name allows.
const char *kind_name(prefix_kind kind) {
    switch (kind) {
        case prefix_kind::ascii:
            return "ascii";
        case prefix_kind::ideographs:
            return "ideographs";
        case prefix_kind::mixed:
            return "mixed";
    }
    return "";
}

struct word_case {
    const char *name;
    uint32_t word;
};

// Positions matter: stop_and_room takes its word from entry 2, and other scenarios take their
// names from entries 0 and 4. Adding entries at the end keeps those indexes right; inserting or
// reordering does not.
constexpr word_case WORDS[] = {
    {"default", 0},
    {"discard", BEH_NON_ID_DISCARD},
    {"to_hex", BEH_NON_ID_TO_HEX},
    {"translit", BEH_NON_ID_TRANSLIT},
    {"restoring", RESTORING},
    {"to_hex_restoring", BEH_NON_ID_TO_HEX | RESTORING},
};

// What the word writes for the character once it is let through.
bytes written_for(const family_pair &p, const lacking_char &c, uint32_t word) {
    // No entry of WORDS sets two of these bits, so the order of the tests decides nothing here.
    // Words that only restore fall through to "?", because restoring acts on escapes in the input
    // and not on lacking characters.
    if ((word & BEH_NON_ID_DISCARD) != 0) {
        return {};
    }
    if ((word & BEH_NON_ID_TO_HEX) != 0) {
        return target_escapes(p, "NI--", c.source);
    }
    if ((word & BEH_NON_ID_TRANSLIT) != 0) {
        return target_text(p, c.translit);
    }
    return target_text(p, "?");
}

// The same scenario is built for many characters and words, so both go into the name to keep names
// unique within a module.
std::string case_name(const lacking_char &c, const word_case &w, const std::string &what) {
    return std::string(c.name) + "_" + w.name + "_" + what;
}

// Stops before each of two lacking characters, again at once without a
// pass, and goes on through one pass each.
scenario stops_and_passes(const family_pair &p, const lacking_char &c, const word_case &w,
                          const source_and_target &prefix, const std::string &prefix_name) {
    const bytes g = written_for(p, c, w.word);
    const bytes x = source_text(p, "x");
    const bytes y = source_text(p, "y");
    // The two letters differ so that the output shows which part was converted. With a two-byte
    // character and one-byte letters, rest is 6 bytes: all 6 stay unread at the first stop, and 3
    // after one pass has let the first character and "x" through.
    const bytes rest = join({c.source, x, c.source, y});
    // The resume without a pass must write nothing and stop at the same place. The last call
    // returns 1 and not 2, since it reports the one character it converted itself.
    return {kept_name(case_name(c, w, prefix_name + "_stops_before_each")),
            w.word,
            {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
             convert(join({prefix.source, rest}), AMPLE,
                     fails(prefix.target, ICV_NON_ID_STOP, rest.size())),
             resume(AMPLE, fails({}, ICV_NON_ID_STOP, rest.size())), control(CTL_PASS_NON_ID, 1),
             resume(AMPLE, fails(join({g, target_text(p, "x")}), ICV_NON_ID_STOP,
                                 c.source.size() + y.size())),
             control(CTL_PASS_NON_ID, 1), resume(AMPLE, ok(join({g, target_text(p, "y")}), 1))}};
}

// Two passes let both through in one call; a reset takes back a pass unused.
scenario passes_and_reset(const family_pair &p, const lacking_char &c, const word_case &w) {
    const bytes g = written_for(p, c, w.word);
    const bytes input = join({c.source, source_text(p, "x"), c.source});
    // A stop value of 7 turns the stop on just as 1 does. The two passes are spent within one
    // call, which returns 2. The pass granted next is dropped by the reset while the stop itself
    // survives it, so the same input now stops at its first byte. Granting 0 passes lets nothing
    // through.
    return {kept_name(case_name(c, w, "two_passes_then_reset")),
            w.word,
            {control(CTL_SET_STOP_BEFORE_NON_ID, 7), control(CTL_PASS_NON_ID, 2),
             convert(input, AMPLE, ok(join({g, target_text(p, "x"), g}), 2)),
             control(CTL_PASS_NON_ID, 1), reset(),
             convert(input, AMPLE, fails({}, ICV_NON_ID_STOP, input.size())),
             control(CTL_PASS_NON_ID, 0), resume(AMPLE, fails({}, ICV_NON_ID_STOP, input.size()))}};
}

// Turned off again, the descriptor converts as before.
scenario stop_turned_off(const family_pair &p, const lacking_char &c, const word_case &w) {
    const bytes g = written_for(p, c, w.word);
    const bytes input = join({source_text(p, "ab"), c.source});
    // The character left unread by the stop is converted by the resume without a pass, once the
    // stop is off.
    return {kept_name(case_name(c, w, "stop_turned_off")),
            w.word,
            {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
             convert(input, AMPLE, fails(target_text(p, "ab"), ICV_NON_ID_STOP, c.source.size())),
             control(CTL_SET_STOP_BEFORE_NON_ID, 0), resume(AMPLE, ok(g, 1))}};
}

// No room left ends the call with E2BIG before the character is looked at;
// with room, the stop comes before the write; a pass is not used up by a
// group that does not fit.
scenario stop_and_room(const family_pair &p, const lacking_char &c) {
    // The word is taken by index so that expected group and scenario name agree with it.
    const word_case &w = WORDS[2];  // to_hex: a group of several bytes
    const bytes g = written_for(p, c, w.word);
    const bytes ab = source_text(p, "ab");
    const bytes x = source_text(p, "x");
    const bytes rest = join({c.source, x});
    // For a two-byte character and one-byte target letters the group is 12 bytes. Room for "ab"
    // alone gives E2BIG, room for 1 byte gives the stop, and after the pass 11 bytes give E2BIG
    // with nothing written. Room for 12 then succeeds without a new pass, which shows the failed
    // attempt did not spend it. The final resume returns 0 because it converts just "x".
    return {
        kept_name(case_name(c, w, "stop_and_room")),
        w.word,
        {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
         convert(join({ab, rest}), target_text(p, "ab").size(),
                 fails(target_text(p, "ab"), E2BIG, rest.size())),
         resume(1, fails({}, ICV_NON_ID_STOP, rest.size())), control(CTL_PASS_NON_ID, 1),
         resume(g.size() - 1, fails({}, E2BIG, rest.size())),
         resume(g.size(), fails(g, E2BIG, x.size())), resume(AMPLE, ok(target_text(p, "x"), 0))}};
}

// Illegal input before the character ends the call first; after it, the
// stop comes first and the illegal input after the pass.
std::vector<scenario> stop_and_illegal(const family_pair &p, const lacking_char &c) {
    const bytes &bad = p.module.illegal;
    const bytes ab = source_text(p, "ab");
    const bytes g = target_text(p, "?");
    // The unread counts show the order of events. In illegal_after the stop leaves the character
    // and the illegal unit unread, and the pass then writes "?" before EILSEQ leaves the unit
    // alone. In illegal_discarded_before the discarded unit has already been consumed, so the
    // character is all that remains.
    return {
        {kept_name(case_name(c, WORDS[0], "illegal_before")),
         0,
         {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
          convert(join({ab, bad, c.source}), AMPLE,
                  fails(target_text(p, "ab"), EILSEQ, bad.size() + c.source.size()))}},
        {kept_name(case_name(c, WORDS[0], "illegal_after")),
         0,
         {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
          convert(join({ab, c.source, bad}), AMPLE,
                  fails(target_text(p, "ab"), ICV_NON_ID_STOP, c.source.size() + bad.size())),
          control(CTL_PASS_NON_ID, 1), resume(AMPLE, fails(g, EILSEQ, bad.size()))}},
        {kept_name(case_name(c, WORDS[0], "illegal_discarded_before")),
         BEH_ILLEGAL_DISCARD,
         {control(CTL_SET_STOP_BEFORE_NON_ID, 1),
          convert(join({ab, bad, c.source}), AMPLE,
                  fails(target_text(p, "ab"), ICV_NON_ID_STOP, c.source.size()))}},
    };
}

// Characters held as the start of an escape are written as they are before
// the stop.
scenario stop_after_held_escape_start(const family_pair &p, const lacking_char &c) {
    // "NI-" is accepted in the first call without output. The next call writes it and still
    // reports its whole input unread, so a call can produce output without advancing. The pass
    // then yields "?", as the word sets no other handling.
    return {
        kept_name(case_name(c, WORDS[4], "after_held_escape_start")),
        RESTORING,
        {control(CTL_SET_STOP_BEFORE_NON_ID, 1), convert(source_text(p, "NI-"), AMPLE, ok({}, 0)),
         convert(c.source, AMPLE, fails(target_text(p, "NI-"), ICV_NON_ID_STOP, c.source.size())),
         control(CTL_PASS_NON_ID, 1), resume(AMPLE, ok(target_text(p, "?"), 1))}};
}

std::vector<family_scenario> family_stop_cases() {
    std::vector<family_scenario> cases;
    for (const family_pair &p : family_pairs()) {
        for (const lacking_char &c : p.lacking) {
            for (const word_case &w : WORDS) {
                // Word 0 runs all 18 prefix lengths for each of the three kinds, 54 scenarios per
                // character. The other five words run 4 lengths per kind, 12 scenarios each.
                const bool all_lengths = w.word == 0;
                for (prefix_kind kind :
                     {prefix_kind::ascii, prefix_kind::ideographs, prefix_kind::mixed}) {
                    // Kind and length both go into the name, which keeps the three zero-length
                    // prefixes apart even though their input is the same.
                    const auto add = [&](size_t n) {
                        cases.push_back({p.module, stops_and_passes(p, c, w, prefix_of(p, kind, n),
                                                                    std::string(kind_name(kind)) +
                                                                        std::to_string(n))});
                    };
                    if (all_lengths) {
                        for (size_t n : PREFIX_LENGTHS) {
                            add(n);
                        }
                    } else {
                        for (size_t n : FEW_PREFIX_LENGTHS) {
                            add(n);
                        }
                    }
                }
                cases.push_back({p.module, passes_and_reset(p, c, w)});
                cases.push_back({p.module, stop_turned_off(p, c, w)});
            }
            // These sit outside the loop over words because they choose their own; inside it they
            // would be added again under identical names.
            cases.push_back({p.module, stop_and_room(p, c)});
            cases.push_back({p.module, stop_after_held_escape_start(p, c)});
            for (scenario &s : stop_and_illegal(p, c)) {
                cases.push_back({p.module, std::move(s)});
            }
        }
    }
    return cases;
}

class FamilyNonIdStop : public testing::TestWithParam<family_scenario> {};

TEST_P(FamilyNonIdStop, StopsBeforeTheCharacter) {
    const family_scenario &s = GetParam();
    const icv_api *api = api_of(s.module);
    // Ends the test before a null table is dereferenced; api_of has already reported the module.
    ASSERT_NE(api, nullptr);
    run_scenario(*api, s.calls);
}

INSTANTIATE_TEST_SUITE_P(WithFixtureLibrary, FamilyNonIdStop,
                         testing::ValuesIn(family_stop_cases()), family_scenario_namer{});

// ---- The requests ----------------------------------------------------------

int request(session &d, int what, int value) {
    // The request works through a pointer, so a get request overwrites arg and its answer is
    // returned. Callers that set something ignore the return value.
    int arg = value;
    EXPECT_EQ(d.control(what, &arg), 0);
    return arg;
}

TEST(FamilyNonIdStopRequests, SetGetAndLeaveTheWordAlone) {
    for (const family_module &m : FAMILY_MODULES) {
        SCOPED_TRACE(m.name);
        const icv_api *api = api_of(m);
        ASSERT_NE(api, nullptr);
        // An arbitrary word whose bits must read back unchanged at the end, showing that stop and
        // pass requests do not touch it.
        session d(*api, 0x80000001u);
        ASSERT_TRUE(d.is_open());
        // The odd starting value makes sure that the 0 read back was written by the request and
        // was not there before.
        EXPECT_EQ(request(d, CTL_GET_STOP_BEFORE_NON_ID, 0x5A5A), 0);
        request(d, CTL_SET_STOP_BEFORE_NON_ID, -5);
        // Set with -5 but read back as 1: the setting is kept as on or off, not as the number
        // given.
        EXPECT_EQ(request(d, CTL_GET_STOP_BEFORE_NON_ID, 0x5A5A), 1);
        request(d, CTL_PASS_NON_ID, 3);
        request(d, CTL_SET_STOP_BEFORE_NON_ID, 0);
        EXPECT_EQ(request(d, CTL_GET_STOP_BEFORE_NON_ID, 0x5A5A), 0);
        EXPECT_EQ(d.behaviour(), 0x80000001u);
        int arg = 0x5A5A;
        // Cleared first so that an ENOTSUP left from an earlier call cannot satisfy the check. The
        // request number is the one just after CTL_PASS_NON_ID; if a module ever supports that
        // number, this check needs another one. A refused request must also leave arg alone.
        errno = 0;
        EXPECT_EQ(d.control(CTL_PASS_NON_ID + 1, &arg), -1);
        EXPECT_EQ(errno, ENOTSUP);
        EXPECT_EQ(arg, 0x5A5A);
    }
}

// ---- Chunked calls, and descriptors that never ask --------------------------

// Characters the target has, NUL among them, and illegal units and
// byte-order marks: the samples of the codec the module reads.
const codec_samples &tokens_of(const family_module &m) {
    return samples_of(m.reads);
}

const std::vector<lacking_char> &lacking_of(const family_module &m) {
    // Returned by reference for modules without a matching pair, so it has to outlive the call.
    static const std::vector<lacking_char> none;
    for (const family_pair &p : family_pairs()) {
        // Compared as text, since both names are C strings and equal names need not share an
        // address.
        if (std::string_view(p.module.name) == m.name) {
            return p.lacking;
        }
    }
    return none;
}

// The first randomized test uses one entry at a time; the other combines several of them with OR,
// so there a word can carry competing bits.
constexpr uint32_t CHUNK_WORDS[] = {0,
                                    BEH_NON_ID_DISCARD,
                                    BEH_NON_ID_TO_HEX,
                                    BEH_NON_ID_TRANSLIT,
                                    RESTORING,
                                    BEH_NON_ID_TO_HEX | RESTORING,
                                    BEH_ILLEGAL_DISCARD | BEH_NON_ID_TRANSLIT,
                                    BEH_ILLEGAL_TO_HEX | BEH_NON_ID_DISCARD};

constexpr unsigned CHUNK_CASES = 150;
constexpr size_t MAX_TOKENS = 40;
// Must exceed the largest group written for one character, because convert_stopping falls back to
// it to get past a group that does not fit. A four-byte character escaped into four-byte letters
// would take 4 * 6 * 4 = 96 bytes.
constexpr size_t ROOM_FOR_ANY_GROUP = 128;

// Text, chunk ends and room all draw on one seeded source of choices. Adding, removing or
// reordering a draw therefore changes the cases that come after it.
class text_maker : public random_choices {
  public:
    using random_choices::random_choices;

    // Text of identical characters and ASCII runs with lacking characters
    // among them, and the offsets of those.
    bytes clean_text(const family_module &m, std::vector<size_t> *lacking_at) {
        const codec_samples &t = tokens_of(m);
        const std::vector<lacking_char> &lacking = lacking_of(m);
        bytes text;
        const size_t tokens = below(MAX_TOKENS + 1);
        for (size_t i = 0; i < tokens; ++i) {
            if (!lacking.empty() && one_in(4)) {
                // Recorded before the character is appended, so the offset is that of its first
                // byte, where a stopping call must leave off.
                lacking_at->push_back(text.size());
                append(text, lacking[below(lacking.size())].source);
            } else if (one_in(3)) {
                // substr cuts the length off at the 34 letters there are, so draws of 34 to 39
                // give the full run and a draw of 0 gives an empty one.
                append(text, ascii_in(ASCII_LETTERS.substr(0, below(40)), m.source_ascii_bytes));
            } else {
                // The last three samples are kept out of clean text; rough_text draws from the
                // full list. The list must hold more than three, or the unsigned subtraction gives
                // nothing to choose or wraps around.
                const bytes &tok = t.identical[below(t.identical.size() - 3)];
                append(text, tok);
            }
        }
        return text;
    }

    // The same with NUL, escape starts, illegal units, marks and a cut end.
    bytes rough_text(const family_module &m) {
        const codec_samples &t = tokens_of(m);
        // The offsets are thrown away because the insertions below move the characters and may
        // even split them.
        std::vector<size_t> unused;
        bytes text = clean_text(m, &unused);
        const size_t extra = below(8);
        for (size_t i = 0; i < extra; ++i) {
            const bool problem = one_in(2);
            const bytes &tok = problem ? t.problems[below(t.problems.size())]
                                       : t.identical[below(t.identical.size())];
            // Any byte offset will do, the end included, so a token can land in the middle of a
            // character and make further illegal input.
            const size_t at = below(text.size() + 1);
            text.insert(text.begin() + static_cast<ptrdiff_t>(at), tok.begin(), tok.end());
        }
        return text;
    }

    // Never zero. The small rooms, 1 to 24 bytes, are often too short for an escaped group, which
    // brings about E2BIG and retries.
    size_t room() { return one_in(3) ? ROOM_FOR_ANY_GROUP : 1 + below(24); }
};

// Owns one open descriptor and closes it on destruction. It keeps a reference to the entry points,
// so these must outlive it.
class descriptor {
  public:
    descriptor(const icv_api &api, uint32_t word)
        : api_(api), cd_(api.open_attr(static_cast<int>(word), nullptr)) {}
    ~descriptor() {
        // A failed open leaves nothing to close.
        if (!icv_open_failed(cd_)) {
            api_.close(cd_);
        }
    }
    // A copy would close the same descriptor a second time.
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;

    bool is_open() const { return !icv_open_failed(cd_); }
    void control(int what, int value) {
        int arg = value;
        EXPECT_EQ(api_.iconvctl(cd_, what, &arg), 0);
    }

    // One call on input[from, to) with room bytes of output.
    call_result convert(const bytes &input, size_t from, size_t to, size_t room) {
        // The cast is there because the iconv interface takes a non-const input pointer. Offsets
        // are into the whole text, so callers can carry a single position across chunks.
        char *in = const_cast<char *>(reinterpret_cast<const char *>(input.data())) + from;
        size_t in_left = to - from;
        return call_iconv(api_, cd_, &in, &in_left, room);
    }

    call_result flush(size_t room) {
        // A null input pointer asks for the flush, so the length is a placeholder.
        size_t unused = 0;
        return call_iconv(api_, cd_, nullptr, &unused, room);
    }

  private:
    const icv_api &api_;
    void *cd_;
};

// What a caller that stops before every lacking character and lets it
// through with a pass got: the output, and where it stopped.
struct stopping_run {
    bytes output;
    std::vector<size_t> stops;
    // Turned off by an error that the loop cannot continue from. Running out of progress is
    // reported as a test failure instead and leaves this true.
    bool ended_cleanly = true;
};

stopping_run convert_stopping(const icv_api &api, uint32_t word, const bytes &text,
                              text_maker &choices) {
    stopping_run run;
    descriptor d(api, word);
    EXPECT_TRUE(d.is_open());
    // Set before the first conversion, since a lacking character may open the text.
    d.control(CTL_SET_STOP_BEFORE_NON_ID, 1);
    const std::vector<size_t> cuts = choices.cuts(text.size());
    size_t pos = 0;
    size_t cut = 0;
    int calls_without_progress = 0;
    while (pos < text.size()) {
        // Moves to the first chunk end beyond pos. This stays within the vector only if the ends
        // ascend and the last one equals the text's size, which is greater than pos here.
        while (cuts[cut] <= pos) {
            ++cut;
        }
        // After three calls in a row without progress the random room gives way to one that fits
        // any group, so a run of small rooms cannot stall the loop.
        const size_t room = calls_without_progress > 2 ? ROOM_FOR_ANY_GROUP : choices.room();
        const call_result r = d.convert(text, pos, cuts[cut], room);
        append(run.output, r.written);
        pos += r.in_advance;
        // Output without input read counts as progress, since held characters can be written while
        // the position stays put.
        calls_without_progress =
            r.in_advance == 0 && r.written.empty() ? calls_without_progress + 1 : 0;
        if (r.result != ICV_FAILED) {
            continue;
        }
        if (r.error == ICV_NON_ID_STOP) {
            // pos has already been advanced, so it is the offset of the lacking character itself.
            // One pass is granted for it and the retry starts from there.
            run.stops.push_back(pos);
            d.control(CTL_PASS_NON_ID, 1);
            calls_without_progress = 0;
        } else if (r.error == EINVAL && cut + 1 < cuts.size()) {
            // The chunk ended inside a character. Going on to the next chunk end offers its bytes
            // again together with the rest. In the last chunk there is nothing to add, so EINVAL
            // falls to the branch that marks the run unclean.
            ++cut;
        } else if (r.error != E2BIG) {
            run.ended_cleanly = false;
            return run;
        }
        // Ends a run that would otherwise loop forever; by now several calls have had the large
        // room.
        if (calls_without_progress > 8) {
            ADD_FAILURE() << "no progress at " << pos;
            return run;
        }
    }
    // Writes whatever is still held as the start of an escape, so the output can be compared with
    // the plain run.
    append(run.output, d.flush(ROOM_FOR_ANY_GROUP).written);
    return run;
}

TEST(FamilyNonIdStopChunked, StopsAtEveryLackingCharacterAndConvertsTheRestAsOneCall) {
    for (const family_module &m : FAMILY_MODULES) {
        const icv_api *api = api_of(m);
        ASSERT_NE(api, nullptr);
        // A fixed seed, restarted for each module, so a failing case number can be reproduced.
        text_maker choices(20270104);
        for (unsigned i = 0; i < CHUNK_CASES; ++i) {
            std::vector<size_t> lacking_at;
            const bytes text = choices.clean_text(m, &lacking_at);
            const uint32_t word = CHUNK_WORDS[choices.below(std::size(CHUNK_WORDS))];
            SCOPED_TRACE(std::string(m.name) + " case " + std::to_string(i) + " word " +
                         std::to_string(word) + " text " + hex(text));
            descriptor plain(*api, word);
            ASSERT_TRUE(plain.is_open());
            // Room for the whole text in one call: 40 tokens of 34 letters at four bytes each
            // would be 5440 bytes, against 8192 here.
            const call_result whole = plain.convert(text, 0, text.size(), AMPLE * 8);
            // Confirms the generated text before the comparison: the count must equal the number
            // of lacking characters put in.
            ASSERT_EQ(whole.result, lacking_at.size());
            bytes want = whole.written;
            append(want, plain.flush(ROOM_FOR_ANY_GROUP).written);
            const stopping_run run = convert_stopping(*api, word, text, choices);
            EXPECT_TRUE(run.ended_cleanly);
            // Equality of the lists rules out a missed stop, a stop elsewhere and a second stop at
            // the same character.
            EXPECT_EQ(run.stops, lacking_at);
            EXPECT_EQ(hex(run.output), hex(want));
        }
    }
}

// Three descriptors given the same calls: one never told, one whose stop was
// turned on and off again, one with passes granted and the stop off. Every
// call hands back the same.
TEST(FamilyNonIdStopNeverAsked, ConvertsExactlyAsADescriptorNeverTold) {
    for (const family_module &m : FAMILY_MODULES) {
        const icv_api *api = api_of(m);
        ASSERT_NE(api, nullptr);
        text_maker choices(20270105);
        for (unsigned i = 0; i < CHUNK_CASES * 2; ++i) {
            const bytes text = choices.rough_text(m);
            // About a third of the entries are merged into the word. No output has to be predicted
            // for such mixtures, because the descriptors are compared with each other.
            uint32_t word = 0;
            for (const uint32_t w : CHUNK_WORDS) {
                if (choices.one_in(3)) {
                    word |= w;
                }
            }
            SCOPED_TRACE(std::string(m.name) + " case " + std::to_string(i) + " word " +
                         std::to_string(word) + " text " + hex(text));
            descriptor never(*api, word);
            descriptor turned_off(*api, word);
            descriptor passes(*api, word);
            ASSERT_TRUE(never.is_open() && turned_off.is_open() && passes.is_open());
            turned_off.control(CTL_SET_STOP_BEFORE_NON_ID, 1);
            turned_off.control(CTL_SET_STOP_BEFORE_NON_ID, 0);
            // Passes granted while the stop is off must have no effect on the output or the
            // counts.
            passes.control(CTL_PASS_NON_ID, 3);
            const std::vector<size_t> cuts = choices.cuts(text.size());
            size_t pos = 0;
            for (size_t cut : cuts) {
                // At most six calls per chunk. What is left unread is offered again with the next
                // chunk, and bytes left after the last one do not upset the comparison, as all
                // three descriptors saw the same calls.
                for (int call = 0; call < 6 && pos < cut; ++call) {
                    // Drawn once per round and shared by all three; separate draws would make the
                    // results differ for no fault of the module.
                    const size_t room = choices.room();
                    const call_result a = never.convert(text, pos, cut, room);
                    for (descriptor *other : {&turned_off, &passes}) {
                        const call_result b = other->convert(text, pos, cut, room);
                        EXPECT_EQ(b.result, a.result);
                        EXPECT_EQ(b.error, a.error);
                        EXPECT_EQ(b.in_advance, a.in_advance);
                        EXPECT_EQ(hex(b.written), hex(a.written));
                    }
                    // The untouched descriptor alone sets the position, which keeps the calls
                    // identical even after a mismatch has been reported.
                    pos += a.in_advance;
                    // Without the skip, a word with no illegal-input bit would meet the same unit
                    // on each retry. The bound keeps pos from passing the chunk end.
                    if (a.result == ICV_FAILED && a.error == EILSEQ && pos < cut) {
                        ++pos;  // the caller skips a byte, on every descriptor alike
                    }
                    // Success finishes the chunk, and EINVAL needs bytes from the next one. E2BIG
                    // and EILSEQ go round again within this chunk.
                    if (a.result != ICV_FAILED || a.error == EINVAL) {
                        break;
                    }
                }
            }
            // Compares what the descriptors still hold at the end, which the calls above could not
            // show.
            const call_result a = never.flush(ROOM_FOR_ANY_GROUP);
            for (descriptor *other : {&turned_off, &passes}) {
                const call_result b = other->flush(ROOM_FOR_ANY_GROUP);
                EXPECT_EQ(b.result, a.result);
                EXPECT_EQ(hex(b.written), hex(a.written));
            }
        }
    }
}

}  // namespace
}  // namespace icv_test
