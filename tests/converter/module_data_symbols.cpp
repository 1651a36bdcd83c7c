// A shared object with every entry point's name, as data: called, the first
// would jump into memory that cannot run. It is no module.
#include <stdint.h>

#define DATA_NAMED(name) extern "C" __attribute__((visibility("default"))) const uint64_t name = 0

DATA_NAMED(_icv_open);
DATA_NAMED(_icv_open_attr);
DATA_NAMED(_icv_close);
DATA_NAMED(_icv_iconv);
DATA_NAMED(_icv_iconvctl);
DATA_NAMED(_icv_iconvstr);
