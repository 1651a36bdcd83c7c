// A call's staging space, off the C stack: an error handler may call the
// codec again from inside a call, as deep as Python's recursion limit lets
// it, and a thread's stack may be small. A call takes the space kept for
// the purpose; one made while another holds it (an error handler's, or
// another thread's while a handler runs: the GIL orders them) allocates its
// own.
#ifndef PYTHON_STAGING_BUFFER_H
#define PYTHON_STAGING_BUFFER_H

#include "python/python_api.h"

#include <stddef.h>

namespace big5plus {

template <typename Unit, size_t Count>
class staging_buffer {
  public:
    staging_buffer() = default;
    staging_buffer(const staging_buffer &) = delete;
    staging_buffer &operator=(const staging_buffer &) = delete;
    ~staging_buffer() {
        if (units_ == kept_) {
            kept_lent_ = false;
        } else {
            PyMem_Free(units_);
        }
    }

    // Room for `count` units, at most Count; false with MemoryError set.
    bool allocate(size_t count) {
        if (!kept_lent_) {
            kept_lent_ = true;
            units_ = kept_;
            return true;
        }
        units_ = static_cast<Unit *>(PyMem_Malloc(count * sizeof(Unit)));
        if (units_ == nullptr) {
            PyErr_NoMemory();
            return false;
        }
        return true;
    }

    Unit *data() { return units_; }
    const Unit &operator[](size_t i) const { return units_[i]; }

  private:
    static inline Unit kept_[Count];
    static inline bool kept_lent_ = false;
    Unit *units_ = nullptr;
};

}  // namespace big5plus

#endif  // PYTHON_STAGING_BUFFER_H
