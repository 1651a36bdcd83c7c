// The glibc gconv module BIG5PLUS: glibc's iconv converts UNICODEBIG (its
// name for UCS-2BE) to BIG5+ by driving the UCS-2BE%BIG5+ iconv module
// through its exported entry points.
//
// Only a conversion to BIG5PLUS is registered, so glibc always makes this the
// last step of a chain: it writes into the caller's buffer and never calls a
// following step (whose function pointer glibc keeps mangled with its private
// pointer guard).
#include <errno.h>
#include <gconv.h>
#include <string.h>

#include <new>

#include "gconv/descriptor_pool.h"
#include "gconv/module_binding.h"
#include "generic_iconv/icv_contract.h"
#include "modules/UCS-2BE%BIG5+.h"

#define GCONV_EXPORT extern "C" __attribute__((visibility("default")))

namespace gconv_adapter {

namespace {

constexpr const char *FROM_CHARSET = "UNICODEBIG//";
constexpr const char *TO_CHARSET = "BIG5PLUS//";
constexpr int UCS2_CHAR_BYTES = static_cast<int>(UCS2BE_BIG5P_OUTPUT_BOUND.input_unit_bytes);
constexpr int BIG5P_MIN_CHAR_BYTES = static_cast<int>(BIG5P_ASCII_BYTES);
constexpr int BIG5P_MAX_OUTPUT_PER_CHAR = static_cast<int>(UCS2BE_BIG5P_OUTPUT_BOUND.per_char);

// What one step set (one derivation of glibc's) owns: the module and the
// descriptors its calls borrow.
struct adapter_step {
    module_binding module;
    descriptor_pool pool;

    explicit adapter_step(const module_binding &loaded) : module(loaded), pool(module.entries) {}
};

// glibc's callers see errno only as glibc sets it from the status; the
// module's own settings (it clears errno on success) must not leak out.
class errno_guard {
  public:
    errno_guard() : saved_(errno) {}
    ~errno_guard() { errno = saved_; }
    errno_guard(const errno_guard &) = delete;
    errno_guard &operator=(const errno_guard &) = delete;

  private:
    int saved_;
};

// //IGNORE (and iconv -c) drops both kinds of problem character and
// //TRANSLIT asks for transliteration; otherwise the module's default holds.
int behaviour_for(int gconv_flags) {
    unsigned behaviour = 0;
    if ((gconv_flags & __GCONV_IGNORE_ERRORS) != 0) {
        behaviour |= BEH_DISCARD_PAIR;
    }
    if ((gconv_flags & __GCONV_TRANSLIT) != 0) {
        behaviour |= BEH_NON_ID_TRANSLIT;
    }
    return static_cast<int>(behaviour);
}

int status_for_errno(int error) {
    switch (error) {
        case E2BIG:
            return __GCONV_FULL_OUTPUT;
        case EILSEQ:
            return __GCONV_ILLEGAL_INPUT;
        case EINVAL:
            return __GCONV_INCOMPLETE_INPUT;
        default:
            return __GCONV_ILLEGAL_DESCRIPTOR;
    }
}

void describe_step(__gconv_step *step, adapter_step *adapter) {
    step->__data = adapter;
    step->__min_needed_from = UCS2_CHAR_BYTES;
    step->__max_needed_from = UCS2_CHAR_BYTES;
    step->__min_needed_to = BIG5P_MIN_CHAR_BYTES;
    step->__max_needed_to = BIG5P_MAX_OUTPUT_PER_CHAR;
    step->__stateful = 0;
}

// A descriptor must open now, so that a broken module fails iconv_open
// rather than a later conversion.
bool module_opens(adapter_step *adapter) {
    void *cd = adapter->pool.acquire(0);
    if (cd == nullptr) {
        return false;
    }
    adapter->pool.release(cd);
    return true;
}

// The module holds nothing between calls (see descriptor_pool.h), so a flush
// has nothing to write; only glibc's per-conversion state is cleared.
int flush(__gconv_step_data *data) {
    memset(data->__statep, 0, sizeof *data->__statep);
    return __GCONV_OK;
}

// One call of the module over the whole input. The caller's pointers move
// as the module moves them, so every ending is at a character boundary.
int convert(adapter_step *adapter, __gconv_step_data *data, const unsigned char **inptrp,
            const unsigned char *inend, unsigned char **out, size_t *irreversible) {
    void *cd = adapter->pool.acquire(behaviour_for(data->__flags));
    if (cd == nullptr) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    char *in = const_cast<char *>(reinterpret_cast<const char *>(*inptrp));
    size_t in_left = static_cast<size_t>(inend - *inptrp);
    char *out_ptr = reinterpret_cast<char *>(*out);
    size_t out_left = static_cast<size_t>(data->__outbufend - *out);
    size_t non_identical = adapter->module.entries.iconv(cd, &in, &in_left, &out_ptr, &out_left);
    int error = errno;
    adapter->pool.release(cd);

    *inptrp = reinterpret_cast<const unsigned char *>(in);
    *out = reinterpret_cast<unsigned char *>(out_ptr);
    if (non_identical == ICV_FAILED) {
        return status_for_errno(error);
    }
    // Null while glibc's transliteration probes a step: it keeps no count then.
    if (irreversible != nullptr) {
        *irreversible += non_identical;
    }
    return __GCONV_EMPTY_INPUT;
}

// glibc's iconv program tells "not supported" from other failures by errno
// alone, so a missing module must read as EINVAL, like an unknown charset.
int errno_for_init_failure(int status) {
    return status == __GCONV_NOMEM ? ENOMEM : EINVAL;
}

int init_step(__gconv_step *step) {
    if (strcmp(step->__from_name, FROM_CHARSET) != 0 || strcmp(step->__to_name, TO_CHARSET) != 0) {
        return __GCONV_NOCONV;
    }
    module_binding module{};
    if (!load_module_beside_adapter(&module)) {
        return __GCONV_NOCONV;
    }
    auto *adapter = new (std::nothrow) adapter_step(module);
    if (adapter == nullptr) {
        unload_module(&module);
        return __GCONV_NOMEM;
    }
    if (!module_opens(adapter)) {
        delete adapter;
        unload_module(&module);
        return __GCONV_NOMEM;
    }
    describe_step(step, adapter);
    return __GCONV_OK;
}

}  // namespace

}  // namespace gconv_adapter

using namespace gconv_adapter;

GCONV_EXPORT int gconv_init(__gconv_step *step) {
    int saved_errno = errno;
    int status = init_step(step);
    errno = status == __GCONV_OK ? saved_errno : errno_for_init_failure(status);
    return status;
}

GCONV_EXPORT void gconv_end(__gconv_step *step) {
    errno_guard keep_errno;
    auto *adapter = static_cast<adapter_step *>(step->__data);
    adapter->pool.close_all();
    unload_module(&adapter->module);
    delete adapter;
    step->__data = nullptr;
}

// consume_incomplete is set only for a locale's own charset (mbrtowc and kin),
// which glibc converts to and from INTERNAL: never through this step.
GCONV_EXPORT int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                       const unsigned char *inend, unsigned char **outbufstart,
                       size_t *irreversible, int do_flush, int /*consume_incomplete*/) {
    errno_guard keep_errno;
    if ((data->__flags & __GCONV_IS_LAST) == 0) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    if (do_flush != 0) {
        return flush(data);
    }
    auto *adapter = static_cast<adapter_step *>(step->__data);
    // glibc's error handling of an earlier step may hand its own output
    // pointer; otherwise output goes to the step's buffer, the caller's.
    if (outbufstart != nullptr) {
        return convert(adapter, data, inptrp, inend, outbufstart, irreversible);
    }
    int status = convert(adapter, data, inptrp, inend, &data->__outbuf, irreversible);
    ++data->__invocation_counter;
    return status;
}
