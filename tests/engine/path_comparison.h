// Comparing two ways of converting call by call: copies of a module's tables
// whose per-character slots call the originals (so that the engine runs its
// fast loop through the slots, or with a source save_udata that does
// nothing, the general path alone), against the module's own fast loop or
// against each other. Random inputs made of a source's units, random
// behaviour words and output room; every call must hand back the same bytes,
// result, error and pointers.
#ifndef TESTS_ENGINE_PATH_COMPARISON_H
#define TESTS_ENGINE_PATH_COMPARISON_H

#include <errno.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include "encodings/encoding_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

constexpr unsigned PATH_CASES = 300;
constexpr size_t MAX_UNITS = 40;
constexpr size_t AMPLE_ROOM = 4096;

// Calls made through the copied tables' slots.
inline size_t slot_calls = 0;

// The four slots of the per-character step, each counting its call and
// calling the original table's.
template <const encoding_desc &From, const encoding_desc &To>
struct counted_slots {
    static int32_t read(generic_iconv_state *st, const unsigned char *inbuf, size_t left,
                        uint32_t *inc) {
        ++slot_calls;
        return From.read_char(st, inbuf, left, inc);
    }
    static int32_t inc_to_ucs4(uint32_t *ucs4, size_t *len, uint32_t inc) {
        ++slot_calls;
        return From.inc_to_ucs4(ucs4, len, inc);
    }
    static int32_t ucs4_to_inc(uint32_t *inc, const uint32_t *ucs4, size_t len) {
        ++slot_calls;
        return To.ucs4_to_inc(inc, ucs4, len);
    }
    static int32_t output(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t left) {
        ++slot_calls;
        return To.output_char(st, inc, outbuf, left);
    }

    static encoding_desc source() {
        encoding_desc d = From;
        d.read_char = read;
        d.inc_to_ucs4 = inc_to_ucs4;
        return d;
    }
    static encoding_desc target() {
        encoding_desc d = To;
        d.ucs4_to_inc = ucs4_to_inc;
        d.output_char = output;
        return d;
    }
};

inline void save_nothing(void * /*udata*/) {}

template <const encoding_desc &From, const encoding_desc &To>
const encoding_desc &copied_source() {
    static const encoding_desc desc = counted_slots<From, To>::source();
    return desc;
}

// With a save_udata, characters take the general path only.
template <const encoding_desc &From, const encoding_desc &To>
const encoding_desc &copied_source_with_save() {
    static const encoding_desc desc = [] {
        encoding_desc d = counted_slots<From, To>::source();
        d.save_udata = save_nothing;
        return d;
    }();
    return desc;
}

template <const encoding_desc &From, const encoding_desc &To>
const encoding_desc &copied_target() {
    static const encoding_desc desc = counted_slots<From, To>::target();
    return desc;
}

// _icv_open_attr with the given tables in place of the module's.
inline void *open_with(const encoding_desc &from, const encoding_desc &to, int flags) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        return icv_open_failure();
    }
    st->from_enc = &from;
    st->to_enc = &to;
    if (_generic_iconv_open(st) == 0) {
        _icv_close(st);
        return icv_open_failure();
    }
    st->flags = static_cast<uint32_t>(flags);
    return st;
}

template <const encoding_desc &From, const encoding_desc &To>
void *open_fast_loop_through_slots(int flags, void * /*reserved*/) {
    return open_with(copied_source<From, To>(), copied_target<From, To>(), flags);
}

template <const encoding_desc &From, const encoding_desc &To>
void *open_general_path(int flags, void * /*reserved*/) {
    return open_with(copied_source_with_save<From, To>(), copied_target<From, To>(), flags);
}

// A descriptor of Open's that converts as _icv_iconvstr's does: a NUL ends
// the string (or is skipped), input cut short is illegal.
template <icv_open_attr_fn Open>
void *open_for_strings(int flags, void *reserved) {
    void *cd = Open(flags, reserved);
    if (!icv_open_failed(cd)) {
        static_cast<generic_iconv_state *>(cd)->via_iconvstr = 1;
    }
    return cd;
}

constexpr icv_api entry_points_opening_with(icv_open_attr_fn open_attr) {
    return {nullptr, open_attr, _icv_close, _icv_iconv, _icv_iconvctl, _icv_iconvstr};
}

// Two ways to convert that must agree call by call.
struct path_pair {
    const char *name;
    icv_api path;
    icv_api reference;
};

inline void PrintTo(const path_pair &p, std::ostream *os) {
    *os << p.name;
}

// What the random inputs are made of: the source's units, and bytes that
// end the input inside one.
struct source_units {
    std::vector<bytes> units;
    bytes cut;
};

constexpr uint32_t COMPARED_BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};

constexpr size_t ROOMS[] = {1, 2, 3, 5, 12, 64, AMPLE_ROOM};

struct case_data {
    bytes input;
    uint32_t flags;
    std::vector<size_t> rooms;  // one per call until the input is done
};

inline case_data make_case(std::mt19937 &rng, const source_units &source) {
    case_data c;
    const size_t units = std::uniform_int_distribution<size_t>(1, MAX_UNITS)(rng);
    for (size_t i = 0; i < units; ++i) {
        const bytes &u = source.units[rng() % source.units.size()];
        c.input.insert(c.input.end(), u.begin(), u.end());
    }
    if (rng() % 4 == 0) {
        c.input.insert(c.input.end(), source.cut.begin(), source.cut.end());
    }
    c.flags = 0;
    for (uint32_t bit : COMPARED_BITS) {
        if (rng() % 3 == 0) {
            c.flags |= bit;
        }
    }
    for (size_t i = 0; i < units + 2; ++i) {
        c.rooms.push_back(ROOMS[rng() % std::size(ROOMS)]);
    }
    return c;
}

// EXPECT_EQ of two outputs, spelled in hex only when they differ.
inline testing::AssertionResult same_bytes(const char *path_expression,
                                           const char *reference_expression, const bytes &path,
                                           const bytes &reference) {
    if (path == reference) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "Expected equality of these values:\n  " << path_expression
           << "\n    Which is: " << hex(path) << "\n  " << reference_expression
           << "\n    Which is: " << hex(reference);
}

// The call's number goes with each failure only: tests that compare some
// 10^6 calls spent as long formatting a trace for each as converting.
inline void expect_same(const call_result &path, const call_result &reference, size_t call) {
    EXPECT_PRED_FORMAT2(same_bytes, path.written, reference.written) << "call " << call;
    EXPECT_EQ(path.result, reference.result) << "call " << call;
    EXPECT_EQ(path.error, reference.error) << "call " << call;
    EXPECT_EQ(path.in_left, reference.in_left) << "call " << call;
    EXPECT_EQ(path.room_left, reference.room_left) << "call " << call;
    EXPECT_TRUE(path.guard_intact) << "call " << call;
    EXPECT_TRUE(reference.guard_intact) << "call " << call;
    EXPECT_TRUE(path.past_output_intact) << "call " << call;
    EXPECT_TRUE(reference.past_output_intact) << "call " << call;
}

// After a case: whether a check failed, and then the case, which `describe`
// streams into a message, reported as the last failure. Built only on
// failure, for the same reason as above.
template <typename Describe>
bool failed_on_case(Describe describe) {
    if (!testing::Test::HasFailure()) {
        return false;
    }
    testing::Message which;
    describe(which);
    ADD_FAILURE() << "on " << which;
    return true;
}

// A case of one conversion, for failed_on_case.
inline auto conversion_case(const path_pair &paths, uint32_t word, const bytes &input) {
    return [&paths, word, &input](testing::Message &m) {
        m << paths.name << ", word 0x" << std::hex << word << ", input " << hex(input);
    };
}

// One call with the given room on fresh descriptors of both ways, then the
// rest with ample room; every call must agree. The size of the first output
// of paths.path.
inline size_t expect_same_from_one_call(const path_pair &paths, const bytes &input, uint32_t word,
                                        size_t room) {
    session path(paths.path, word);
    session reference(paths.reference, word);
    EXPECT_TRUE(path.is_open());
    EXPECT_TRUE(reference.is_open());
    if (!path.is_open() || !reference.is_open()) {
        return 0;
    }
    const call_result first = path.convert(input, room);
    expect_same(first, reference.convert(input, room), 0);
    expect_same(path.resume(AMPLE_ROOM), reference.resume(AMPLE_ROOM), 1);
    expect_same(path.flush(AMPLE_ROOM), reference.flush(AMPLE_ROOM), 2);
    return first.written.size();
}

// The module the test links and the general path over its pair.
template <const encoding_desc &From, const encoding_desc &To>
const path_pair &linked_module_and_general_path() {
    static const path_pair paths = {"iconv", linked_api(),
                                    entry_points_opening_with(open_general_path<From, To>)};
    return paths;
}

// Converts until the input is used up or a call fails other than for room,
// then flushes; every call must match.
inline void compare_runs(const path_pair &paths, const case_data &c) {
    session path(paths.path, c.flags);
    session reference(paths.reference, c.flags);
    ASSERT_TRUE(path.is_open());
    ASSERT_TRUE(reference.is_open());
    call_result p = path.convert(c.input, c.rooms[0]);
    call_result r = reference.convert(c.input, c.rooms[0]);
    expect_same(p, r, 0);
    for (size_t call = 1; call < c.rooms.size() && r.result == ICV_FAILED && r.error == E2BIG;
         ++call) {
        p = path.resume(c.rooms[call]);
        r = reference.resume(c.rooms[call]);
        expect_same(p, r, call);
    }
    expect_same(path.flush(AMPLE_ROOM), reference.flush(AMPLE_ROOM), c.rooms.size());
}

// PATH_CASES seeded cases of the source's units through both ways; the
// copied tables' slots must have done the work on one side.
inline void compare_paths(const path_pair &paths, const source_units &source) {
    std::mt19937 rng(20261220);
    slot_calls = 0;
    for (unsigned i = 0; i < PATH_CASES; ++i) {
        const case_data c = make_case(rng, source);
        SCOPED_TRACE(testing::Message() << "case " << i << ", flags 0x" << std::hex << c.flags
                                        << ", input " << hex(c.input));
        compare_runs(paths, c);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_GT(slot_calls, PATH_CASES * 4);
}

}  // namespace icv_test

#endif  // TESTS_ENGINE_PATH_COMPARISON_H
