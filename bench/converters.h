// The converters the benchmarks compare, behind one interface: the module
// through its exported _icv_iconv, glibc's iconv(3), and ICU's two APIs.
#ifndef BENCH_CONVERTERS_H
#define BENCH_CONVERTERS_H

#include <stddef.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// The encodings inputs come in, by their iconv names.
extern const char *const UCS2BE;
extern const char *const UTF8;
extern const char *const BIG5;
extern const char *const UTF16LE;
extern const char *const UTF16BE;

// Whether the encoding's units are two bytes each: UCS-2BE, UTF-16LE, UTF-16BE.
bool has_two_byte_units(const std::string &encoding);

// One input text: its bytes in a source encoding and, for UCS-2BE, the same
// characters as native UTF-16 for ucnv_fromUChars.
struct input_text {
    std::string name;
    std::string encoding;
    std::string bytes;
    std::u16string native;
};

// A UCS-2BE file; read_encoded_input reads one of another encoding as it is.
input_text read_input(const std::string &name, const std::string &path);
input_text read_encoded_input(const std::string &name, const std::string &encoding,
                              const std::string &path);
input_text text_from_ucs2be(const std::string &name, std::string ucs2be);
input_text encoded_text(const std::string &name, const std::string &encoding, std::string bytes);
// The characters of a UTF-8 text in UTF-16LE or UTF-16BE (UTF16LE, UTF16BE),
// by ICU, so that a row from UTF-16 converts exactly the text of its row
// from UTF-8.
input_text utf16_of(const input_text &utf8, const char *encoding);

// Where converted bytes go: a fixed window that is emptied whenever it fills,
// as a stream writer would, optionally keeping what passed through.
class output_sink {
  public:
    explicit output_sink(size_t window_bytes, std::string *kept = nullptr);

    char *next() { return window_.data() + used_; }
    size_t room() const { return window_.size() - used_; }
    void advance_to(const char *end) { used_ = static_cast<size_t>(end - window_.data()); }
    // Makes at least bytes of room.
    void ensure_room(size_t bytes);
    // After a converter found too little room: empties the window. Throws
    // when it was empty already, since no write can then fit.
    void make_room();
    // Empties the window; the bytes written so far.
    size_t finish();

  private:
    void drain();

    std::vector<char> window_;
    size_t used_ = 0;
    size_t drained_ = 0;
    std::string *kept_;
};

// What a converter writes for a character its target lacks.
enum class lacking_policy {
    replace,  // "?": the module's default; glibc transliterates first
    discard,
    escape,  // ICU's C-style escapes; the module's own escapes are a behaviour bit
};

class converter {
  public:
    virtual ~converter() = default;
    // Converts the whole text from a fresh state; the bytes written. Throws
    // std::runtime_error on an ending the driver does not expect.
    virtual size_t convert(const input_text &text, output_sink &out) = 0;
};

// Each throws std::runtime_error when the converter cannot be opened. A
// chunk_bytes other than 0 hands the input over that many bytes a call, as a
// program reading a stream does; bytes of a character cut short at a chunk's
// end go with the next chunk.
std::unique_ptr<converter> module_converter(const std::string &module_path, int behaviour,
                                            size_t chunk_bytes = 0);
// iconv(3) from from_code (an input's encoding) to to_code.
std::unique_ptr<converter> glibc_converter(const std::string &from_code, const std::string &to_code,
                                           lacking_policy policy, size_t chunk_bytes = 0);
// ucnv_fromUChars from native UTF-16 to ICU's name.
std::unique_ptr<converter> icu_from_uchars(const std::string &name, lacking_policy policy);
// ucnv_toUChars from ICU's name of a Big5 to native UTF-16, in chunks cut
// at character boundaries (a lead byte from 0x81 up takes the next byte).
std::unique_ptr<converter> icu_to_uchars(const std::string &name);
// ucnv_convertEx between two of ICU's names (UTF-16BE reads UCS-2BE); the
// policy applies to a target other than UTF-8 and UTF-16BE.
std::unique_ptr<converter> icu_convert_ex(const std::string &from_name, const std::string &to_name,
                                          lacking_policy policy, size_t chunk_bytes = 0);

}  // namespace bench

#endif  // BENCH_CONVERTERS_H
