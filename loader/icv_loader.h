// Loads an iconv module shared object by path and drives it through its
// exported entry points, as a framework does.
#ifndef LOADER_ICV_LOADER_H
#define LOADER_ICV_LOADER_H

#include <stddef.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "generic_iconv/icv_contract.h"

namespace icv {

// What an entry point returned and the errno it left.
struct call_result {
    size_t value;
    int error;

    bool failed() const { return value == ICV_FAILED; }
};

// Why a module could not be loaded, for a message in the user's language.
class load_failure : public std::runtime_error {
  public:
    enum class reason {
        cannot_open,         // stat failed: detail is strerror's
        not_a_regular_file,  // a folder, a FIFO, a device
        not_loadable,        // dlopen refused it: detail is dlerror's
        lacks_entry_point,   // detail names the entry point
    };
    load_failure(reason why, const std::string &path, const std::string &detail);

    reason why;
    std::string path;
    std::string detail;
};

// The module's entry points, resolved once.
using entry_points = icv_entry_points;

class module;

// One conversion descriptor; closed when destroyed.
class descriptor {
  public:
    descriptor(descriptor &&other) noexcept;
    descriptor &operator=(descriptor &&other) noexcept;
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    ~descriptor();

    // Converts from in (moving in and in_left) to out (moving out and out_left).
    call_result convert(const char *&in, size_t &in_left, char *&out, size_t &out_left);
    // Writes what the descriptor holds, then resets it.
    call_result flush(char *&out, size_t &out_left);
    // Resets without writing.
    call_result reset();
    // A control request; value is read or written as the request says.
    call_result control(int request, int &value);

    void *handle() const { return cd_; }

  private:
    friend class module;
    descriptor(std::shared_ptr<const entry_points> entries, void *cd);

    std::shared_ptr<const entry_points> entries_;
    void *cd_;
};

class module {
  public:
    // Throws load_failure when path is not a regular file, cannot be loaded
    // with every symbol bound, or lacks an entry point as a function.
    explicit module(const std::string &path);

    // _icv_open; throws std::system_error with the module's errno on failure.
    descriptor open() const;
    // _icv_open_attr with a behaviour word.
    descriptor open(int behaviour) const;

    // One-shot conversion of a whole string.
    call_result convert_string(const char *in, size_t &in_left, char *out, size_t &out_left,
                               int behaviour) const;

    const entry_points &entries() const { return *entries_; }

  private:
    descriptor adopt(void *cd) const;

    std::shared_ptr<const entry_points> entries_;
};

}  // namespace icv

#endif  // LOADER_ICV_LOADER_H
