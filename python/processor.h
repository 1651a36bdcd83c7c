// What the processor offers beyond the build's baseline, asked once when
// the extension is loaded.
#ifndef PYTHON_PROCESSOR_H
#define PYTHON_PROCESSOR_H

namespace big5plus {

#if defined(__x86_64__)
// The feature bits are read by a constructor of the compiler's runtime,
// which need not have run before this one.
inline const bool PROCESSOR_HAS_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

}  // namespace big5plus

#endif  // PYTHON_PROCESSOR_H
