/*
 * Keeps idle descriptors on a last-in, first-out stack; the mutex covers only the stack itself, so
 * the module's open, reset and close calls run outside it.
 */
#include "gconv/descriptor_pool.h"

#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

void *descriptor_pool::acquire(int behaviour) {
    void *cd = take_idle();
    if (cd == nullptr) {
        cd = entries_.open_attr(behaviour, nullptr);
        return icv_open_failed(cd) ? nullptr : cd;
    }
    // A kept descriptor may still have the behaviour word of its last convert call.
    entries_.iconvctl(cd, CTL_SET_BEHAVIOR, &behaviour);
    return cd;
}

void descriptor_pool::release(void *cd) {
    // The reset must come before keep_idle: once kept, another thread can take the descriptor.
    entries_.iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (!keep_idle(cd)) {
        entries_.close(cd);
    }
}

void descriptor_pool::close_all() {
    while (void *cd = take_idle()) {
        entries_.close(cd);
    }
}

void *descriptor_pool::take_idle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_count_ == 0 ? nullptr : idle_[--idle_count_];
}

bool descriptor_pool::keep_idle(void *cd) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_count_ == idle_.size()) {
        return false;
    }
    idle_[idle_count_++] = cd;
    return true;
}

}  // namespace gconv_adapter
