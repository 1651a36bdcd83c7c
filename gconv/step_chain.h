// Calling the step after this one. glibc keeps the function pointers of a
// step loaded from a shared object mangled with its private pointer guard
// (and demangles them only for steps with a shared-object handle); a step
// that is not the last must call the next one itself, as glibc's own
// modules do with glibc's private macro. The adapter learns the mangling
// from its own step at init, where it knows the plain values of the three
// pointers glibc mangled, and refuses the step when no known scheme fits
// all three.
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
    // The next step's conversion function, as glibc itself calls it.
    __gconv_fct next_function(const __gconv_step *next) const;

  private:
    uintptr_t demangle(uintptr_t mangled) const;

    unsigned rotation_ = 0;
    uintptr_t guard_ = 0;
};

}  // namespace gconv_adapter

#endif  // GCONV_STEP_CHAIN_H
