// The modules of the family the codec drives, loaded by path through the
// loader, each with one descriptor that every conversion borrows. Python
// holds the GIL around every use, which so needs no lock of its own.
#ifndef PYTHON_DRIVEN_MODULE_H
#define PYTHON_DRIVEN_MODULE_H

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include "loader/icv_loader.h"
#include "modules/family.h"

namespace big5plus {

// What one call of the module did.
struct module_call {
    size_t consumed;  // input bytes
    size_t produced;  // output bytes
    size_t count;     // characters the target lacks; 0 when the call failed
    int error;        // errno of a failed call, else 0
};

class driven_module {
  public:
    // Throws std::runtime_error or std::system_error when the module cannot
    // be loaded or opened.
    explicit driven_module(const std::string &path);

    // Sets the behaviour word and whether a call stops before a character
    // the target lacks (ICV_NON_ID_STOP), and returns the descriptor to its
    // initial state, or to one that converts the same.
    void begin(unsigned behaviour, bool stop_before_non_id = false);
    module_call convert(const char *in, size_t in_len, char *out, size_t room);
    // Writes what the descriptor holds back (characters of a possible escape).
    module_call flush(char *out, size_t room);

  private:
    icv::module module_;
    icv::descriptor cd_;
    unsigned behaviour_ = 0;
    bool stops_ = false;
    bool as_reset_ = true;  // converts as a reset descriptor would
};

// The modules of the family, one a row of modules/pairs.txt: the codec
// converts through the UCS-2BE pair, the behaviour words through the UTF-8
// pair, whose hex escapes are of UTF-8 bytes.
class family {
  public:
    // Loads every module of the family from folder (a path ending without
    // '/'); throws as driven_module does.
    explicit family(const std::string &folder);

    // The module reading `reads` and writing `writes`; one the family lacks
    // does not compile.
    template <icv_family::codec reads, icv_family::codec writes>
    driven_module &between() {
        constexpr const icv_family::module_pair *pair = icv_family::pair_between(reads, writes);
        static_assert(pair != nullptr, "modules/pairs.txt has no row for these codecs");
        return *modules_[static_cast<size_t>(pair - icv_family::PAIRS)];
    }

  private:
    std::vector<std::unique_ptr<driven_module>> modules_;  // as icv_family::PAIRS
};

// Loads the modules from folder (a path ending without '/').
std::unique_ptr<family> load_family(const std::string &folder);

}  // namespace big5plus

#endif  // PYTHON_DRIVEN_MODULE_H
