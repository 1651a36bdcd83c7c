// Module descriptors lent to one gconv call at a time.
//
// glibc gives a module no hook when a conversion descriptor is closed, only
// gconv_end when the last conversion sharing the step is gone. A descriptor
// kept per conversion would therefore leak; instead each call borrows one and
// gives it back. That is exact because the behaviour bits the adapter sets
// leave nothing pending in a descriptor between calls.
#ifndef GCONV_DESCRIPTOR_POOL_H
#define GCONV_DESCRIPTOR_POOL_H

#include <stddef.h>

#include <array>
#include <mutex>

#include "gconv/module_binding.h"

namespace gconv_adapter {

class descriptor_pool {
  public:
    explicit descriptor_pool(const icv_entry_points &entries) : entries_(entries) {}
    descriptor_pool(const descriptor_pool &) = delete;
    descriptor_pool &operator=(const descriptor_pool &) = delete;

    // A descriptor set to the behaviour word; null when none can be opened.
    void *acquire(int behaviour);
    // Resets the descriptor and keeps it for a later call, or closes it when
    // enough are kept already.
    void release(void *cd);
    // Closes every kept descriptor; none may be on loan.
    void close_all();

  private:
    // More than the threads that usually convert through one step at once.
    static constexpr size_t IDLE_CAPACITY = 16;

    void *take_idle();
    bool keep_idle(void *cd);

    const icv_entry_points &entries_;
    std::mutex mutex_;
    std::array<void *, IDLE_CAPACITY> idle_{};
    size_t idle_count_ = 0;
};

}  // namespace gconv_adapter

#endif  // GCONV_DESCRIPTOR_POOL_H
