// One call of a module's _icv_iconv over a piece of a step's buffers, and
// the descriptor a gconv call borrows for its module calls.
#ifndef GCONV_MODULE_CALL_H
#define GCONV_MODULE_CALL_H

#include <stddef.h>

#include "gconv/descriptor_pool.h"
#include "gconv/module_binding.h"

namespace gconv_adapter {

// What one module call did.
struct module_result {
    size_t consumed;  // input bytes, always up to a character boundary
    size_t produced;  // output bytes
    size_t count;     // non-identical characters, as the module counted them
    int error;        // errno of a failed call (E2BIG, EILSEQ, EINVAL, ICV_NON_ID_STOP), else 0
};

// A loaded module and the descriptors its calls borrow.
struct driven_module {
    module_binding binding;
    descriptor_pool pool;

    explicit driven_module(const module_binding &loaded) : binding(loaded), pool(binding.entries) {}
};

// A module descriptor on loan for one gconv call; every call through it
// sets the behaviour word and the stop before non-identical characters it
// needs first.
class borrowed_descriptor {
  public:
    explicit borrowed_descriptor(driven_module &module)
        : module_(module), cd_(module.pool.acquire(0)) {}
    ~borrowed_descriptor() {
        if (cd_ != nullptr) {
            module_.pool.release(cd_);
        }
    }
    borrowed_descriptor(const borrowed_descriptor &) = delete;
    borrowed_descriptor &operator=(const borrowed_descriptor &) = delete;

    bool opened() const { return cd_ != nullptr; }
    module_result convert(int behaviour, const unsigned char *in, size_t in_len, unsigned char *out,
                          size_t out_len, bool stop_before_non_id = false);

  private:
    driven_module &module_;
    void *cd_;
};

}  // namespace gconv_adapter

#endif  // GCONV_MODULE_CALL_H
