/*
 * Recovers plain function pointers from the mangled ones in glibc's step records. learn settles
 * the rotation once, and next_function then relies on it, deriving the guard afresh from the
 * step's own mangled and plain function.
 */
#include "gconv/step_chain.h"

#include <bit>

namespace gconv_adapter {

namespace {

// glibc's schemes: the value exclusive-ored with the guard, then rotated
// left by 2 * sizeof(void *) + 1 bits (x86) or not at all (most others).
constexpr unsigned ROTATIONS[] = {2 * sizeof(void *) + 1, 0};

template <typename Fn>
uintptr_t bits_of(Fn fn) {
    return reinterpret_cast<uintptr_t>(fn);
}

}  // namespace

uintptr_t pointer_demangler::guard(const __gconv_step *step, __gconv_fct fct) const {
    // Mangling is rotl(plain ^ guard), so rotating back and exclusive-oring with the known plain
    // pointer leaves the guard.
    return std::rotr(bits_of(step->__fct), static_cast<int>(rotation_)) ^ bits_of(fct);
}

uintptr_t pointer_demangler::demangle(uintptr_t mangled, uintptr_t guard) const {
    return std::rotr(mangled, static_cast<int>(rotation_)) ^ guard;
}

bool pointer_demangler::learn(const __gconv_step *step, __gconv_fct fct, __gconv_init_fct init,
                              __gconv_end_fct end) {
    // The guard is derived from fct, so fct would fit under any rotation; the init and end
    // pointers are the real test.
    for (unsigned rotation : ROTATIONS) {
        rotation_ = rotation;
        uintptr_t g = guard(step, fct);
        if (demangle(bits_of(step->__init_fct), g) == bits_of(init) &&
            demangle(bits_of(step->__end_fct), g) == bits_of(end)) {
            return true;
        }
    }
    return false;
}

__gconv_fct pointer_demangler::next_function(const __gconv_step *step, __gconv_fct fct) const {
    // Steps lie side by side in an array, so step must not be the last one.
    const __gconv_step *next = step + 1;
    if (next->__shlib_handle == nullptr) {
        return next->__fct;
    }
    return reinterpret_cast<__gconv_fct>(demangle(bits_of(next->__fct), guard(step, fct)));
}

}  // namespace gconv_adapter
