/*
 * Runs iconv calls against guarded output buffers and compares what comes back with what a
 * scenario expects. run_scenario opens one session and walks the steps; convert, resume and flush
 * go through call_iconv, which gathers a call_result for expect_output_side or expect_outcome. The
 * session keeps its own copy of the input and the module's position in it, so a resume needs an
 * earlier convert on the same session. Reset and control go straight to the entry points, with no
 * buffer to check.
 */
#include "tests/engine/icv_harness.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

namespace icv_test {

namespace {

constexpr size_t GUARD_BYTES = 16;
constexpr unsigned char GUARD = 0xA5;
// errno before every call, so that a 0 afterwards is the module's doing.
constexpr int ERRNO_BEFORE = 12345;
constexpr size_t INBYTESLEFT_SENTINEL = 777;

// Whether every byte of [begin, end) is GUARD: the first one, and each the
// same as the one before (memcmp's vector loop, where the ample rooms of the
// run tests made a byte-by-byte scan most of their time).
bool all_guard(const char *begin, const char *end) {
    // An empty range has no first byte to read, and the length minus 1 below would wrap round to a
    // huge count.
    if (begin == end) {
        return true;
    }
    // For A5 A5 00 the overlapping compare sets A5 against A5, then A5 against 00, and fails. For
    // a single byte its length is 0 and the first test decides alone.
    return static_cast<unsigned char>(*begin) == GUARD &&
           memcmp(begin, begin + 1, static_cast<size_t>(end - begin) - 1) == 0;
}

}  // namespace

bytes ucs2(std::initializer_list<uint16_t> units) {
    bytes b;
    for (uint16_t u : units) {
        b.push_back(static_cast<unsigned char>(u >> 8));
        b.push_back(static_cast<unsigned char>(u & 0xFF));
    }
    return b;
}

bytes ucs2_text(std::string_view ascii) {
    bytes b;
    for (char c : ascii) {
        b.push_back(0);
        b.push_back(static_cast<unsigned char>(c));
    }
    return b;
}

bytes text(std::string_view ascii) {
    return bytes(ascii.begin(), ascii.end());
}

bytes join(std::initializer_list<bytes> parts) {
    bytes b;
    for (const bytes &p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

bytes repeat(const bytes &part, size_t times) {
    bytes b;
    for (size_t i = 0; i < times; ++i) {
        b.insert(b.end(), part.begin(), part.end());
    }
    return b;
}

std::string hex(const bytes &b) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        if (!s.empty()) {
            s += ' ';
        }
        s += DIGITS[c >> 4];
        s += DIGITS[c & 0xF];
    }
    return s;
}

call_result call_iconv(const icv_api &api, void *cd, char **inbuf, size_t *inbytesleft,
                       size_t room) {
    std::vector<char> out(room + GUARD_BYTES, static_cast<char>(GUARD));
    char *outp = out.data();
    size_t outleft = room;
    const char *in_before = inbuf != nullptr ? *inbuf : nullptr;
    // Set after the buffer is allocated, since an allocation may change errno too.
    errno = ERRNO_BEFORE;
    call_result r;
    r.result = api.iconv(cd, inbuf, inbytesleft, &outp, &outleft);
    // Read before the copying below, which allocates and could overwrite it.
    r.error = errno;
    r.in_left = inbytesleft != nullptr ? *inbytesleft : 0;
    r.in_advance = in_before != nullptr ? static_cast<size_t>(*inbuf - in_before) : 0;
    r.room_left = outleft;
    r.written.assign(out.data(), outp);
    // With room 4 and 2 bytes written, this check covers offsets 4 to 19, and the next one offsets
    // 2 to 19, so it also sees stray bytes inside the room.
    r.guard_intact = all_guard(out.data() + room, out.data() + out.size());
    r.past_output_intact = all_guard(outp, out.data() + out.size());
    return r;
}

// A failed open is kept in cd_ and shows through is_open(), which callers check before converting.
// The entry points are held by reference and must outlive the session.
session::session(const icv_api &api, uint32_t flags)
    : api_(api), cd_(api.open_attr(static_cast<int>(flags), nullptr)) {}

session::~session() {
    if (is_open()) {
        api_.close(cd_);
    }
}

call_result session::convert(const bytes &input, size_t room) {
    // One spare byte keeps the input pointer non-null for an empty input.
    input_.assign(input.begin(), input.end());
    input_.push_back(0);
    in_ = input_.data();
    // Counted from the caller's input, because input_ is one byte longer by now and the spare byte
    // must not be converted.
    in_left_ = input.size();
    return call_with_input(room);
}

// Works because call_with_input hands the module the addresses of in_ and in_left_, so the last
// call has already moved both to the first unread byte.
call_result session::resume(size_t room) {
    return call_with_input(room);
}

call_result session::call_with_input(size_t room) {
    return call_iconv(api_, cd_, &in_, &in_left_, room);
}

call_result session::flush(size_t room) {
    // The count is passed although inbuf is null, so that a module that writes to it is noticed.
    // The session's own input position stays as it was.
    size_t in_left = INBYTESLEFT_SENTINEL;
    call_result r = call_iconv(api_, cd_, nullptr, &in_left, room);
    EXPECT_EQ(in_left, INBYTESLEFT_SENTINEL) << "a flush does not touch inbytesleft";
    return r;
}

size_t session::reset() {
    return api_.iconv(cd_, nullptr, nullptr, nullptr, nullptr);
}

int session::control(int request, int *value) {
    return api_.iconvctl(cd_, request, value);
}

uint32_t session::behaviour() {
    int word = 0;
    // EXPECT rather than ASSERT, as gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(api_.iconvctl(cd_, 1 /* CTL_GET_BEHAVIOR */, &word), 0);
    return static_cast<uint32_t>(word);
}

step convert(bytes input, size_t room, expected want) {
    return step{op::convert, std::move(input), room, 0, 0, std::move(want)};
}

step resume(size_t room, expected want) {
    return step{op::resume, {}, room, 0, 0, std::move(want)};
}

step flush(size_t room, expected want) {
    return step{op::flush, {}, room, 0, 0, std::move(want)};
}

step reset() {
    return step{op::reset, {}, 0, 0, 0, {}};
}

step control(int request, int value) {
    return step{op::control, {}, 0, request, value, {}};
}

void PrintTo(const scenario &s, std::ostream *os) {
    *os << s.name;
}

void expect_output_side(const call_result &got, const expected &want, size_t room,
                        bool check_errno) {
    EXPECT_EQ(got.result, want.result);
    if (check_errno) {
        EXPECT_EQ(got.error, want.error);
    }
    EXPECT_EQ(hex(got.written), hex(want.output));
    EXPECT_EQ(got.room_left, room - got.written.size()) << "output room and pointer disagree";
    EXPECT_TRUE(got.guard_intact) << "bytes written beyond the output room";
    EXPECT_TRUE(got.past_output_intact) << "bytes changed past the returned output pointer";
}

// in_count is the number of bytes on offer before the call: with 6 offered and 2 left, the pointer
// must have moved by 4.
void expect_outcome(const call_result &got, const expected &want, size_t room, size_t in_count) {
    expect_output_side(got, want, room, true);
    EXPECT_EQ(got.in_left, want.in_left);
    EXPECT_EQ(got.in_advance, in_count - got.in_left) << "input pointer and count disagree";
}

void run_scenario(const icv_api &api, const scenario &s) {
    session d(api, s.flags);
    ASSERT_TRUE(d.is_open());
    size_t in_count = 0;
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const step &st = s.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        switch (st.what) {
            case op::convert:
                in_count = st.input.size();
                [[fallthrough]];
            case op::resume: {
                const call_result got =
                    st.what == op::convert ? d.convert(st.input, st.room) : d.resume(st.room);
                expect_outcome(got, st.want, st.room, in_count);
                // A resume is offered just what is left here, so its pointer is checked against
                // that count and not against the whole input.
                in_count = got.in_left;
                break;
            }
            case op::flush: {
                const call_result got = d.flush(st.room);
                // errno is compared only where the flush is expected to fail; after a successful
                // one its value is left open.
                expect_output_side(got, st.want, st.room, st.want.result == ICV_FAILED);
                break;
            }
            case op::reset:
                EXPECT_EQ(d.reset(), 0u);
                break;
            case op::control: {
                // A copy, since control takes a pointer to a writable int and the scenario is
                // const.
                int value = st.value;
                EXPECT_EQ(d.control(st.request, &value), 0);
                break;
            }
        }
    }
}

}  // namespace icv_test
