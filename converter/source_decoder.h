// Decodes any encoding glibc's iconv reads into UTF-8 for the module, many
// characters per iconv(3) call.
#ifndef CONVERTER_SOURCE_DECODER_H
#define CONVERTER_SOURCE_DECODER_H

#include <iconv.h>
#include <stddef.h>

#include <memory>
#include <span>
#include <string>

namespace big5pconv {

class source_decoder {
  public:
    // text_bytes: the most UTF-8 one decode() returns, within fixed
    // limits. Throws failure when glibc cannot read the encoding.
    source_decoder(const std::string &from_code, size_t text_bytes);
    source_decoder(const source_decoder &) = delete;
    source_decoder &operator=(const source_decoder &) = delete;
    ~source_decoder();

    enum class stop {
        end_of_data,  // everything decoded
        text_full,    // more to decode
        illegal,      // at bytes glibc cannot decode
        cut_off,      // at a character or shift sequence the data's end cuts short
    };
    struct step {
        size_t consumed;             // bytes of data decoded
        std::span<const char> text;  // whole UTF-8 characters, valid until the next call
        stop why;
    };

    // Decodes data, which starts where the last step ended (or at a file's
    // start), as far as the text's room lets.
    step decode(std::span<const char> data);
    // The bytes of the illegal sequence data starts with: a code unit of
    // the encoding, so that decoding resumes in step.
    size_t illegal_length(std::span<const char> data) const;
    // What the decoder still holds at the end of a file; then it is reset.
    std::span<const char> finish_file();

  private:
    iconv_t cd_;
    size_t code_unit_bytes_;
    size_t text_bytes_;
    std::unique_ptr<char[]> text_;
};

}  // namespace big5pconv

#endif  // CONVERTER_SOURCE_DECODER_H
