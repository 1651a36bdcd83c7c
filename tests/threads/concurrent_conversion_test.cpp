// Many descriptors converting on many threads at once: each thread drives
// descriptors of its own with every kind of behaviour word, in chunks and
// rooms of its own choosing, opening and closing them as it goes, and
// compares every output with what one call and its flush wrote before any
// thread started. Built under ThreadSanitizer it shows the module shares no
// mutable data; in a normal build it still checks every output.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"
#include "tests/support/translit_fixture.h"

namespace icv_test {
namespace {

constexpr unsigned THREADS = 8;
constexpr unsigned DESCRIPTORS_PER_THREAD = 4;
constexpr unsigned ROUNDS = 24;
constexpr size_t MAX_CHUNK = 40;
constexpr size_t MAX_ROOM = 48;
// Room in which every group fits: a full transliteration is 32 bytes.
constexpr size_t ROOM_FOR_ANY_GROUP = 64;

// One word per kind of handling, the restore bits and the transliteration
// library among them.
struct conversion_case {
    const char *name;
    uint32_t word;
    bytes input;
};

bytes sample_text() {
    using namespace translit_fixture;
    const bytes mapped = ucs2({0x4E00, 0x3000, 0x00A7, 0x9FA5, 0x9FA6, 0xFFE5, 0x5341, 0x8488});
    const bytes non_id =
        ucs2({0x00E9, 0x00C6, 0x2603, 0x00C0, 0x00E8, 0x00EA, 0x00EB, 0x00EC, 0x00A0, 0xFFFD});
    const bytes escapes = ucs2_text("NI--A4NI--40IL--fFNNI--41NIL--4GIL-");
    const bytes specials = ucs2({0xFEFF, 0x0000, 0xD800, 0xDFFF, 0xFFFE, 0x0041});
    return repeat(join({ucs2_text("Big5+ "), mapped, non_id, escapes, specials}), 12);
}

std::vector<conversion_case> cases() {
    const bytes text = sample_text();
    return {
        {"replace", BEH_ILLEGAL_REPLACE, text},
        {"discard", BEH_ILLEGAL_DISCARD | BEH_NON_ID_DISCARD, text},
        {"to_hex", BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX, text},
        {"translit", BEH_ILLEGAL_REPLACE | BEH_NON_ID_TRANSLIT, text},
        {"restore_both", BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX, text},
        {"restore_translit", BEH_ILLEGAL_TO_HEX | BEH_NON_ID_FROM_HEX | BEH_NON_ID_TRANSLIT, text},
        {"default_without_illegal_input", 0, repeat(ucs2({0x0041, 0x4E00, 0x00E9}), 200)},
        {"undefined_bits", 0x80000000u | BEH_STR_SKIP_NUL | BEH_ILLEGAL_REPLACE, text},
    };
}

// What one call with ample room and its flush write.
bytes expected_output(const conversion_case &c) {
    session d(linked_api(), c.word);
    const size_t ample = c.input.size() * ROOM_FOR_ANY_GROUP;
    call_result r = d.convert(c.input, ample);
    EXPECT_NE(r.result, ICV_FAILED) << c.name << ": errno " << r.error;
    EXPECT_EQ(r.in_left, 0u) << c.name;
    const call_result f = d.flush(ROOM_FOR_ANY_GROUP);
    EXPECT_EQ(f.result, 0u) << c.name;
    r.written.insert(r.written.end(), f.written.begin(), f.written.end());
    return r.written;
}

// One descriptor converting its case a chunk at a time, as a reader of a
// stream does: an E2BIG is resumed with whatever room comes next, and a
// unit cut by the chunk's end waits for the next chunk.
class chunked_conversion {
  public:
    chunked_conversion(const conversion_case &c, const bytes &expected)
        : case_(c),
          expected_(expected),
          cd_(linked_api().open_attr(static_cast<int>(c.word), nullptr)) {}
    ~chunked_conversion() {
        if (open()) {
            linked_api().close(cd_);
        }
    }
    chunked_conversion(const chunked_conversion &) = delete;
    chunked_conversion &operator=(const chunked_conversion &) = delete;

    bool open() const { return cd_ != icv_open_failure(); }
    bool done() const { return finished_; }

    // One call; an empty string while everything is as expected.
    std::string step(std::minstd_rand &rng) {
        if (pos_ == case_.input.size()) {
            return finish();
        }
        limit_ = std::min(case_.input.size(), std::max(limit_, pos_ + 1 + rng() % MAX_CHUNK));
        const size_t room = stuck_ > 2 ? ROOM_FOR_ANY_GROUP : rng() % MAX_ROOM;
        char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(case_.input.data())) + pos_;
        size_t in_left = limit_ - pos_;
        const call_result r = call_iconv(linked_api(), cd_, &in, &in_left, room);
        if (!r.guard_intact) {
            return "wrote beyond its room";
        }
        const bool progress = r.in_advance > 0 || !r.written.empty();
        pos_ += r.in_advance;
        output_.insert(output_.end(), r.written.begin(), r.written.end());
        stuck_ = progress ? 0 : stuck_ + 1;
        if (r.result == ICV_FAILED && r.error != E2BIG && !(r.error == EINVAL && r.in_left == 1)) {
            return "failed with errno " + std::to_string(r.error) + " at " + std::to_string(pos_);
        }
        return "";
    }

  private:
    std::string finish() {
        const call_result f = call_iconv(linked_api(), cd_, nullptr, nullptr, ROOM_FOR_ANY_GROUP);
        output_.insert(output_.end(), f.written.begin(), f.written.end());
        finished_ = true;
        if (f.result != 0) {
            return "flush failed";
        }
        return output_ == expected_ ? "" : "wrote " + hex(output_).substr(0, 120) + "...";
    }

    const conversion_case &case_;
    const bytes &expected_;
    void *cd_;
    size_t pos_ = 0;
    size_t limit_ = 0;
    int stuck_ = 0;
    bool finished_ = false;
    bytes output_;
};

// A string conversion of the case's input, against the same string
// converted before any thread started.
std::string convert_string(const bytes &input, int flags, const bytes &expected) {
    std::vector<char> in(input.begin(), input.end());
    std::vector<char> out(input.size() * 2 + 8);
    size_t in_left = in.size();
    size_t out_left = out.size();
    linked_api().iconvstr(in.data(), &in_left, out.data(), &out_left, flags);
    const bytes written(out.begin(), out.end() - static_cast<ptrdiff_t>(out_left));
    return written == expected ? "" : "string conversion wrote " + hex(written).substr(0, 120);
}

bytes string_output(const bytes &input, int flags) {
    std::vector<char> in(input.begin(), input.end());
    std::vector<char> out(input.size() * 2 + 8);
    size_t in_left = in.size();
    size_t out_left = out.size();
    linked_api().iconvstr(in.data(), &in_left, out.data(), &out_left, flags);
    return bytes(out.begin(), out.end() - static_cast<ptrdiff_t>(out_left));
}

struct worker_report {
    std::vector<std::string> failures;
    size_t conversions = 0;
};

TEST(ConcurrentConversion, EveryDescriptorOnEveryThreadWritesWhatOneCallWrites) {
    const std::vector<conversion_case> all = cases();
    std::vector<bytes> expected;
    for (const conversion_case &c : all) {
        expected.push_back(expected_output(c));
    }
    constexpr int STRING_FLAGS = BEH_STR_SKIP_NUL | BEH_ILLEGAL_REPLACE;
    const bytes string_expected = string_output(all[0].input, STRING_FLAGS);
    ASSERT_FALSE(string_expected.empty());

    std::vector<worker_report> reports(THREADS);
    std::barrier start(THREADS);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::minstd_rand rng(t + 1);
            worker_report &report = reports[t];
            start.arrive_and_wait();
            for (unsigned round = 0; round < ROUNDS; ++round) {
                std::vector<std::unique_ptr<chunked_conversion>> mine;
                std::vector<size_t> which;
                for (unsigned k = 0; k < DESCRIPTORS_PER_THREAD; ++k) {
                    const size_t i = (t + k * 3 + round) % all.size();
                    which.push_back(i);
                    mine.push_back(std::make_unique<chunked_conversion>(all[i], expected[i]));
                    if (!mine.back()->open()) {
                        report.failures.push_back("open failed");
                        return;
                    }
                }
                // Interleaved, so that each thread holds several open at once.
                for (bool busy = true; busy;) {
                    busy = false;
                    for (size_t k = 0; k < mine.size(); ++k) {
                        if (mine[k]->done()) {
                            continue;
                        }
                        busy = true;
                        std::string failure = mine[k]->step(rng);
                        if (!failure.empty()) {
                            report.failures.push_back(std::string(all[which[k]].name) + ": " +
                                                      failure);
                        }
                    }
                }
                report.conversions += mine.size();
                std::string failure = convert_string(all[0].input, STRING_FLAGS, string_expected);
                if (!failure.empty()) {
                    report.failures.push_back(failure);
                }
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    for (unsigned t = 0; t < THREADS; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(reports[t].conversions, size_t{ROUNDS} * DESCRIPTORS_PER_THREAD);
        for (const std::string &f : reports[t].failures) {
            ADD_FAILURE() << f;
        }
    }
}

}  // namespace
}  // namespace icv_test
