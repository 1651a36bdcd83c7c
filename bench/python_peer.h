// CPython's codecs as a peer: bench/python_codec.py run by Debian's
// /usr/bin/python3 on a text written to a temporary file, which reports the
// time of the codec calls alone.
#ifndef BENCH_PYTHON_PEER_H
#define BENCH_PYTHON_PEER_H

#include <stddef.h>

#include <string>

#include "bench/converters.h"

namespace bench {

// Whether the interpreter and the script are there.
bool python_peer_available();

struct codec_timing {
    double seconds;
    size_t out_bytes;
};

// Decodes the text from its encoding and encodes it to `to_encoding` (both
// of converters.h) with CPython's codecs ("big5" for BIG5), "?" for a
// non-identical character. Throws std::runtime_error when the run fails.
codec_timing python_codec_run(const input_text &text, const std::string &to_encoding);

}  // namespace bench

#endif  // BENCH_PYTHON_PEER_H
