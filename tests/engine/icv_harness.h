// Drives a UCS-2BE to BIG5+ module through its exported entry points and
// checks every value a call hands back: result, errno, both pointers and both
// counts, and the bytes written.
#ifndef TESTS_ENGINE_ICV_HARNESS_H
#define TESTS_ENGINE_ICV_HARNESS_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generic_iconv/icv_contract.h"

namespace icv_test {

using bytes = std::vector<unsigned char>;

// How many bytes an ASCII character takes in an encoding, and in which order
// they come: the character's byte last, or first in a little-endian one.
struct ascii_form {
    size_t unit_bytes;
    bool little_endian = false;

    constexpr ascii_form(size_t unit, bool little = false)  // NOLINT: a plain size is big-endian
        : unit_bytes(unit), little_endian(little) {}
    constexpr operator size_t() const { return unit_bytes; }
};

// ASCII text in that form.
inline bytes ascii_in_form(std::string_view ascii, ascii_form form) {
    bytes b;
    for (char c : ascii) {
        if (form.little_endian) {
            b.push_back(static_cast<unsigned char>(c));
        }
        b.insert(b.end(), form.unit_bytes - 1, 0);
        if (!form.little_endian) {
            b.push_back(static_cast<unsigned char>(c));
        }
    }
    return b;
}

// UCS-2BE input from code units, high byte first.
bytes ucs2(std::initializer_list<uint16_t> units);
// UCS-2BE input with one code unit per ASCII character.
bytes ucs2_text(std::string_view ascii);
// Output bytes spelled as ASCII, e.g. the characters of an escape.
bytes text(std::string_view ascii);
bytes join(std::initializer_list<bytes> parts);
bytes repeat(const bytes &part, size_t times);
std::string hex(const bytes &b);

// The exported entry points, reached by linking a module or through dlsym.
using icv_api = icv_entry_points;

// The entry points of the module this test binary links.
const icv_api &linked_api();

// What one call handed back.
struct call_result {
    size_t result = 0;
    int error = 0;
    bytes written;             // from the output start to the returned output pointer
    size_t in_left = 0;        // *inbytesleft on return
    size_t in_advance = 0;     // how far the input pointer moved
    size_t room_left = 0;      // *outbytesleft on return
    bool guard_intact = true;  // nothing written past the stated room
    // Nothing written past the returned output pointer, in the room or
    // beyond it: a character that did not fit leaves no byte behind.
    bool past_output_intact = true;
};

// One open descriptor; input given to convert() stays available to resume().
class session {
  public:
    session(const icv_api &api, uint32_t flags);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    bool is_open() const { return cd_ != icv_open_failure(); }
    void *cd() const { return cd_; }

    call_result convert(const bytes &input, size_t room);
    // Carries on with the input the previous conversion call left.
    call_result resume(size_t room);
    // inbuf null, output buffer of the given room.
    call_result flush(size_t room);
    // inbuf and outbuf null.
    size_t reset();
    int control(int request, int *value);
    uint32_t behaviour();

  private:
    call_result call_with_input(size_t room);

    const icv_api &api_;
    void *cd_;
    std::vector<char> input_;
    char *in_ = nullptr;
    size_t in_left_ = 0;
};

// Fills a buffer of room bytes plus a guard, calls, and collects the outcome.
// in may be null; in_left is then passed as the count.
call_result call_iconv(const icv_api &api, void *cd, char **inbuf, size_t *inbytesleft,
                       size_t room);

// ---- Scenarios: calls on one descriptor, each with what it must give -------

struct expected {
    bytes output;
    size_t result = 0;
    int error = 0;
    size_t in_left = 0;
};

inline expected ok(bytes output, size_t result = 0) {
    return {std::move(output), result, 0, 0};
}
inline expected fails(bytes output, int error, size_t in_left) {
    return {std::move(output), ICV_FAILED, error, in_left};
}

enum class op { convert, resume, flush, reset, control };

struct step {
    op what;
    bytes input;
    size_t room = 0;
    int request = 0;
    int value = 0;
    expected want;
};

step convert(bytes input, size_t room, expected want);
step resume(size_t room, expected want);
step flush(size_t room, expected want);
step reset();
step control(int request, int value);

struct scenario {
    const char *name;  // the behaviour pinned, as a test name
    uint32_t flags;    // behaviour word given to _icv_open_attr
    std::vector<step> steps;
};

void PrintTo(const scenario &s, std::ostream *os);
// Test names for INSTANTIATE_TEST_SUITE_P.
struct scenario_namer {
    template <typename Info>
    std::string operator()(const Info &info) const {
        return info.param.name;
    }
};

// Runs the steps on a fresh descriptor, with gtest expectations per step.
void run_scenario(const icv_api &api, const scenario &s);

// Result, errno (when asked), bytes written, output pointer and room.
void expect_output_side(const call_result &got, const expected &want, size_t room,
                        bool check_errno);
// All of the above plus the input pointer and count of a conversion call.
void expect_outcome(const call_result &got, const expected &want, size_t room, size_t in_count);

}  // namespace icv_test

#endif  // TESTS_ENGINE_ICV_HARNESS_H
