// The glibc gconv module BIG5PLUS: two steps between glibc's internal form
// (INTERNAL, UCS-4 in the host's byte order) and BIG5+, driving the
// family's modules through their exported entry points: INTERNAL to
// BIG5PLUS through INTERNAL%BIG5+ (encode_step.h), BIG5PLUS to INTERNAL
// through BIG5+%INTERNAL (decode_step.h). Every other encoding glibc has
// reaches them through INTERNAL, and from INTERNAL on glibc passes
// //TRANSLIT to each step.
//
// The driver below keeps the protocol of glibc's own modules: a step
// converts into its output buffer, a step that is not the last hands that
// buffer to the next step and, when the next step stops inside it, converts
// again exactly up to where the next step stopped.
#include <errno.h>
#include <gconv.h>
#include <string.h>

#include <new>

#include "gconv/conventions.h"
#include "gconv/decode_step.h"
#include "gconv/encode_step.h"
#include "gconv/module_call.h"
#include "gconv/step_chain.h"
#include "modules/family.h"

#define GCONV_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
int gconv_init(__gconv_step *step);
void gconv_end(__gconv_step *step);
int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
          const unsigned char *inend, unsigned char **outbufstart, size_t *irreversible,
          int do_flush, int consume_incomplete);
}

namespace gconv_adapter {

namespace {

constexpr const char *INTERNAL_NAME = "INTERNAL";
constexpr const char *BIG5PLUS_NAME = "BIG5PLUS//";

using convert_fn = int (*)(borrowed_descriptor &, conventions, const unsigned char **,
                           const unsigned char *, unsigned char **, unsigned char *, size_t *);

// One direction: the module it drives and how it converts.
struct direction {
    const char *from;
    const char *to;
    const char *module_file;
    convert_fn convert;
    int min_needed_from;
    int max_needed_from;
    int min_needed_to;
    int max_needed_to;
};

// The direction through the family's module between the two codecs, sized
// by the module's bounds: its source's smallest and largest character, the
// target's ASCII character, and the most one character writes: a whole
// transliteration where the step asks for one, else the target's largest
// character.
constexpr direction direction_through(icv_family::codec reads, icv_family::codec writes,
                                      const char *from, const char *to, convert_fn convert,
                                      bool transliterates) {
    const output_bound &bound = icv_family::pair_between(reads, writes)->bound;
    return {from,
            to,
            icv_family::pair_between(reads, writes)->file,
            convert,
            static_cast<int>(bound.input_unit_bytes),
            static_cast<int>(bound.input_char_bytes),
            static_cast<int>(bound.ascii_char),
            static_cast<int>(transliterates ? bound.per_char : bound.output_char_bytes)};
}

// Decoding converts with word 0: every BIG5+ character is one of UCS-4.
const direction ENCODING = direction_through(icv_family::codec::ucs4, icv_family::codec::big5p,
                                             INTERNAL_NAME, BIG5PLUS_NAME, encode_internal, true);
const direction DECODING =
    direction_through(icv_family::codec::big5p, icv_family::codec::ucs4, BIG5PLUS_NAME,
                      INTERNAL_NAME, decode_to_internal, false);

// What one step set (one derivation of glibc's) owns.
struct adapter_step {
    const direction &dir;
    driven_module module;
    pointer_demangler chain;

    adapter_step(const direction &d, const module_binding &loaded) : dir(d), module(loaded) {}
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

const direction *direction_of(const __gconv_step *step) {
    for (const direction *d : {&ENCODING, &DECODING}) {
        if (strcmp(step->__from_name, d->from) == 0 && strcmp(step->__to_name, d->to) == 0) {
            return d;
        }
    }
    return nullptr;
}

void describe_step(__gconv_step *step, adapter_step *adapter) {
    const direction &d = adapter->dir;
    step->__data = adapter;
    step->__min_needed_from = d.min_needed_from;
    step->__max_needed_from = d.max_needed_from;
    step->__min_needed_to = d.min_needed_to;
    step->__max_needed_to = d.max_needed_to;
    step->__stateful = 0;
}

// A descriptor must open now, so that a broken module fails iconv_open
// rather than a later conversion.
bool module_opens(adapter_step *adapter) {
    borrowed_descriptor cd(adapter->module);
    return cd.opened();
}

// glibc's iconv program tells "not supported" from other failures by errno
// alone, so a missing module must read as EINVAL, like an unknown charset.
int errno_for_init_failure(int status) {
    return status == __GCONV_NOMEM ? ENOMEM : EINVAL;
}

int init_step(__gconv_step *step) {
    const direction *d = direction_of(step);
    if (d == nullptr) {
        return __GCONV_NOCONV;
    }
    module_binding module{};
    if (!load_module_beside_adapter(d->module_file, &module)) {
        return __GCONV_NOCONV;
    }
    auto *adapter = new (std::nothrow) adapter_step(*d, module);
    if (adapter == nullptr) {
        unload_module(&module);
        return __GCONV_NOMEM;
    }
    // The decoding step is never the last of a chain: it must be able to
    // call the next one.
    bool chained = d == &ENCODING || adapter->chain.learn(step, gconv, gconv_init, gconv_end);
    if (!chained || !module_opens(adapter)) {
        delete adapter;
        unload_module(&module);
        return chained ? __GCONV_NOMEM : __GCONV_NOCONV;
    }
    describe_step(step, adapter);
    return __GCONV_OK;
}

void end_step(__gconv_step *step) {
    auto *adapter = static_cast<adapter_step *>(step->__data);
    adapter->module.pool.close_all();
    unload_module(&adapter->module.binding);
    delete adapter;
    step->__data = nullptr;
}

bool is_last(const __gconv_step_data *data) {
    return (data->__flags & __GCONV_IS_LAST) != 0;
}

// The modules hold nothing between calls (see descriptor_pool.h), so a
// flush has nothing to write; glibc's per-conversion state is cleared and
// the flush goes on down the chain.
int flush(const adapter_step *adapter, __gconv_step *step, __gconv_step_data *data,
          size_t *irreversible, int do_flush, int consume_incomplete) {
    memset(data->__statep, 0, sizeof *data->__statep);
    if (is_last(data)) {
        return __GCONV_OK;
    }
    __gconv_fct next = adapter->chain.next_function(step, gconv);
    return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
                consume_incomplete);
}

// The output of one round handed to the next step. When that step stopped
// inside it, the round is converted again up to exactly where it stopped,
// so that the input pointer matches what the chain used.
int pass_on(adapter_step *adapter, __gconv_step *step, __gconv_step_data *data,
            borrowed_descriptor &cd, const unsigned char *round_in, const unsigned char **inptrp,
            const unsigned char *inend, unsigned char *outbuf, size_t *irreversible,
            int consume_incomplete, int status) {
    const unsigned char *outerr = data->__outbuf;
    __gconv_fct next = adapter->chain.next_function(step, gconv);
    int result =
        next(step + 1, data + 1, &outerr, outbuf, nullptr, irreversible, 0, consume_incomplete);
    if (result == __GCONV_EMPTY_INPUT) {
        // The next step took everything: a full buffer only ended the round.
        return status == __GCONV_FULL_OUTPUT ? __GCONV_OK : status;
    }
    if (outerr != outbuf) {
        *inptrp = round_in;
        unsigned char *redo_out = data->__outbuf;
        // Counted already; a null count would turn the handling off.
        size_t counted_before = 0;
        adapter->dir.convert(cd, conventions::of(data->__flags), inptrp, inend, &redo_out,
                             const_cast<unsigned char *>(outerr), &counted_before);
    }
    // As glibc's own steps do, the next step's status replaces this one's,
    // __GCONV_OK (it transliterated) included.
    return result;
}

int convert(adapter_step *adapter, __gconv_step *step, __gconv_step_data *data,
            const unsigned char **inptrp, const unsigned char *inend, unsigned char **outbufstart,
            size_t *irreversible, int consume_incomplete) {
    borrowed_descriptor cd(adapter->module);
    if (!cd.opened()) {
        return __GCONV_ILLEGAL_DESCRIPTOR;
    }
    const conventions how = conventions::of(data->__flags);
    // glibc's error handling may hand its own output pointer: one round
    // into it and nothing else.
    if (outbufstart != nullptr) {
        return adapter->dir.convert(cd, how, inptrp, inend, outbufstart, data->__outbufend,
                                    irreversible);
    }
    for (;;) {
        const unsigned char *round_in = *inptrp;
        unsigned char *outbuf = data->__outbuf;
        int status =
            adapter->dir.convert(cd, how, inptrp, inend, &outbuf, data->__outbufend, irreversible);
        ++data->__invocation_counter;
        if (is_last(data)) {
            data->__outbuf = outbuf;
            return status;
        }
        if (outbuf > data->__outbuf) {
            status = pass_on(adapter, step, data, cd, round_in, inptrp, inend, outbuf, irreversible,
                             consume_incomplete, status);
        }
        if (status != __GCONV_OK) {
            return status;
        }
    }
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
    end_step(step);
}

// consume_incomplete is set only for a locale's own charset (mbrtowc and
// kin), which BIG5+ never is; it is handed on down the chain as it came.
GCONV_EXPORT int gconv(__gconv_step *step, __gconv_step_data *data, const unsigned char **inptrp,
                       const unsigned char *inend, unsigned char **outbufstart,
                       size_t *irreversible, int do_flush, int consume_incomplete) {
    errno_guard keep_errno;
    auto *adapter = static_cast<adapter_step *>(step->__data);
    if (do_flush != 0) {
        return flush(adapter, step, data, irreversible, do_flush, consume_incomplete);
    }
    return convert(adapter, step, data, inptrp, inend, outbufstart, irreversible,
                   consume_incomplete);
}
