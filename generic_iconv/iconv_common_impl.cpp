// The exported entry points that know no encoding: they reach the encodings
// through _icv_open and the engine.
#include "generic_iconv/iconv_common_impl.h"

#include <errno.h>
#include <stdlib.h>

#include "generic_iconv/generic_iconv.h"

namespace {

// The only caller bits the one-shot conversion honours: flags 0x0102 masked with 0x0003 leaves
// 0x0002, so the discard bit is dropped.
constexpr uint32_t ICONVSTR_BITS = BEH_STR_SKIP_NUL | BEH_ILLEGAL_REPLACE;

generic_iconv_state *state_of(void *cd) {
    return static_cast<generic_iconv_state *>(cd);
}

int store_flag(int *arg, bool set) {
    *arg = set ? 1 : 0;
    return 0;
}

// Any non-zero switch, negative ones included, sets all the given bits; zero clears them all. The
// rest of the word is kept.
uint32_t with_bits(uint32_t word, uint32_t bits, int on) {
    return on ? word | bits : word & ~bits;
}

}  // namespace

void *open_descriptor(const encoding_desc *from, const encoding_desc *to) {
    // The zeroed record matters: null private-data pointers are what tell an encoding's init_udata
    // to allocate.
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return icv_open_failure();
    }
    st->from_enc = from;
    st->to_enc = to;
    // Non-zero means success here, unlike the control calls, where 0 does.
    if (_generic_iconv_open(st) != 0) {
        return st;
    }
    // errno stays as the failing encoding initialiser left it.
    _icv_close(st);
    return icv_open_failure();
}

extern "C" {

void *_icv_open_attr(int flags, void * /*reserved*/) {
    void *cd = _icv_open();
    if (icv_open_failed(cd)) {
        return cd;
    }
    // Replaces the whole behaviour word, and only after the open has succeeded.
    state_of(cd)->flags = static_cast<uint32_t>(flags);
    return cd;
}

void _icv_close(void *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    // Must come before the free, since the engine reads the record to release what it owns.
    _generic_iconv_close(state_of(cd));
    free(cd);
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return _generic_iconv(state_of(cd), inbuf, inbytesleft, outbuf, outbytesleft);
}

// A null descriptor or argument is reported as an error rather than aborting
// the application.
int _icv_iconvctl(void *cd, int request, void *arg) {
    if (cd == nullptr) {
        errno = EBADF;
        return ICV_CTL_FAILED;
    }
    // Tested before the request is looked at, so an unknown request with a null argument gives
    // EINVAL, not ENOTSUP.
    if (arg == nullptr) {
        errno = EINVAL;
        return ICV_CTL_FAILED;
    }
    generic_iconv_state *st = state_of(cd);
    int *value = static_cast<int *>(arg);
    switch (static_cast<unsigned>(request)) {
        case CTL_GET_BEHAVIOR:
            *value = static_cast<int>(st->flags);
            return 0;
        case CTL_GET_DISCARD:
            // One bit of the pair is enough: a word of 0x0100 reports 1, although CTL_SET_DISCARD
            // sets or clears both (0x0900).
            return store_flag(value, (st->flags & BEH_DISCARD_PAIR) != 0);
        case CTL_GET_TRANSLIT:
            return store_flag(value, (st->flags & BEH_NON_ID_TRANSLIT) != 0);
        case CTL_SET_BEHAVIOR:
            st->flags = static_cast<uint32_t>(*value);
            return 0;
        case CTL_SET_DISCARD:
            st->flags = with_bits(st->flags, BEH_DISCARD_PAIR, *value);
            return 0;
        case CTL_SET_TRANSLIT:
            st->flags = with_bits(st->flags, BEH_NON_ID_TRANSLIT, *value);
            return 0;
        case CTL_GET_RESERVED:
            *value = st->reserved_word;
            return 0;
        case CTL_GET_STOP_BEFORE_NON_ID:
            return store_flag(value, st->stop_before_non_id != 0);
        case CTL_SET_STOP_BEFORE_NON_ID:
            st->stop_before_non_id = *value != 0 ? 1 : 0;
            return 0;
        case CTL_PASS_NON_ID:
            // A negative count becomes 0; cast directly, -1 would allow 4294967295 passes.
            st->non_id_passes = *value > 0 ? static_cast<uint32_t>(*value) : 0;
            return 0;
        default:
            errno = ENOTSUP;
            return ICV_CTL_FAILED;
    }
}

size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen, int flags) {
    void *cd =
        _icv_open_attr(static_cast<int>(static_cast<uint32_t>(flags) & ICONVSTR_BITS), nullptr);
    if (icv_open_failed(cd)) {
        return ICV_FAILED;
    }
    generic_iconv_state *st = state_of(cd);
    st->via_iconvstr = 1;

    // The engine advances these local pointers, so the caller sees progress only through inlen and
    // outlen.
    char *in = inarray;
    char *out = outarray;
    size_t result = _icv_iconv(cd, &in, inlen, &out, outlen);
    // Saved now because the record holds the current call's error, which the flush below may
    // replace.
    int conversion_errno = st->_errno;
    if (conversion_errno == 0) {
        // A null input flushes: it appends any closing shift sequence after the converted text. If
        // that fails, the whole conversion fails; otherwise the first call's count stands.
        if (_icv_iconv(cd, nullptr, inlen, &out, outlen) == ICV_FAILED) {
            result = ICV_FAILED;
        }
    } else if (conversion_errno == EILSEQ || conversion_errno == EINVAL) {
        // Output converted before the bad or truncated input still gets its closing sequence. The
        // flush's own result is ignored, and errno is put back to the conversion's error. E2BIG
        // takes neither branch, so nothing is flushed.
        _icv_iconv(cd, nullptr, inlen, &out, outlen);
        errno = conversion_errno;
    }
    _icv_close(cd);
    return result;
}

}  // extern "C"
