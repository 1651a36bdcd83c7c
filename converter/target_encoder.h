// Encodes the UTF-8 a module writes into any encoding glibc's iconv writes,
// handling the characters non-identical in that encoding as the module
// handles those non-identical in BIG5+.
#ifndef CONVERTER_TARGET_ENCODER_H
#define CONVERTER_TARGET_ENCODER_H

#include <iconv.h>
#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <span>
#include <string>

#include "converter/byte_sink.h"
#include "converter/conversion_plan.h"
#include "converter/problem_report.h"

namespace big5pconv {

class target_encoder final : public byte_sink {
  public:
    // buffer_bytes: what is encoded before it goes to out, within fixed
    // limits. Throws failure when glibc cannot write the encoding.
    target_encoder(const std::string &to_code, missing_handling missing, byte_sink &out,
                   size_t buffer_bytes);
    target_encoder(const target_encoder &) = delete;
    target_encoder &operator=(const target_encoder &) = delete;
    ~target_encoder();

    void write(std::span<const char> utf8) override;
    // Returns the encoding to its initial shift state.
    void end_file() override;
    // After a stop: what was encoded before it goes on, as iconv(1) writes
    // it, whole characters without a return to the initial shift state.
    // A failure to write it is left unsaid, the stop being what the run
    // reports.
    void write_before_stop();

    // Non-identical characters, whatever was written for them, and
    // those glibc transliterated.
    uint64_t non_identical() const { return non_identical_; }

    // Tells the report each non-identical character or each one glibc
    // transliterated; it must be given a character's text in one write.
    void report_to(problem_report &report) { report_ = &report; }

  private:
    // What a module wrote, or what this writes for a non-identical
    // character, which is dropped when it is non-identical too.
    enum class text_kind { converted, substitute };

    // write_start: where the bytes of the current write() begin in utf8.
    void encode(std::span<const char> utf8, text_kind kind, const char *write_start);
    void encode_by_character(std::span<const char> utf8, const char *write_start);
    void write_for_non_identical(std::span<const char> character);
    void drain();

    iconv_t cd_;
    missing_handling missing_;
    byte_sink &out_;
    size_t buffer_bytes_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    std::string cut_character_;  // the start of a character the last write cut short
    uint64_t non_identical_ = 0;
    problem_report *report_ = nullptr;
};

}  // namespace big5pconv

#endif  // CONVERTER_TARGET_ENCODER_H
