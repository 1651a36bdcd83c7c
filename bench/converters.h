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

// One input text in both forms the converters take: the UCS-2BE bytes, and
// the same characters as native UTF-16 for ucnv_fromUChars.
struct input_text {
    std::string name;
    std::string ucs2be;
    std::u16string native;
};

input_text read_input(const std::string &name, const std::string &path);
input_text text_from_ucs2be(const std::string &name, std::string ucs2be);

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

// Each throws std::runtime_error when the converter cannot be opened.
std::unique_ptr<converter> module_converter(const std::string &module_path, int behaviour);
std::unique_ptr<converter> glibc_converter(const std::string &to_code, lacking_policy policy);
// ucnv_fromUChars from native UTF-16.
std::unique_ptr<converter> icu_from_uchars(const std::string &name, lacking_policy policy);
// ucnv_convertEx from the UCS-2BE bytes, through the UTF-16BE converter.
std::unique_ptr<converter> icu_convert_ex(const std::string &name, lacking_policy policy);

}  // namespace bench

#endif  // BENCH_CONVERTERS_H
