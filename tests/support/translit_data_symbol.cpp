// A library whose "transliterate" is data: called, it would jump into
// memory that cannot run (exit 139). The module must not take it for the
// function.
#include <stdint.h>

extern "C" __attribute__((visibility("default")))
const uint32_t transliterate[8] = {0x00000041, 0x00000042, 0x00000043, 0x00000044, 0, 0, 0, 0};
