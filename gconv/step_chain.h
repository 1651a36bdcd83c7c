// Calling the step after this one. glibc keeps the function pointers of a
// step loaded from a shared object mangled with its private pointer guard
// (and demangles them only for steps with a shared-object handle); a step
// that is not the last must call the next one itself, as glibc's own
// modules do with glibc's private macro. The adapter learns the scheme
// from its own step at init, where it knows the plain values of the three
// pointers glibc mangled, and refuses the step when no known scheme fits
// all three. The guard itself is never kept: each call works it out again
// from the adapter's own mangled pointer, in registers.
#ifndef GCONV_STEP_CHAIN_H
#define GCONV_STEP_CHAIN_H

#include <gconv.h>
#include <stdint.h>

namespace gconv_adapter {

class pointer_demangler {
  public:
    // From the step glibc gave gconv_init, whose functions are these.
    bool learn(const __gconv_step *step, __gconv_fct fct, __gconv_init_fct init,
               __gconv_end_fct end);
    // The conversion function of the step after `step`, whose own function
    // is fct, as glibc itself calls it.
    __gconv_fct next_function(const __gconv_step *step, __gconv_fct fct) const;

  private:
    uintptr_t guard(const __gconv_step *step, __gconv_fct fct) const;
    uintptr_t demangle(uintptr_t mangled, uintptr_t guard) const;

    unsigned rotation_ = 0;
};

}  // namespace gconv_adapter

#endif  // GCONV_STEP_CHAIN_H
