#!/usr/bin/python3
"""CPython's codecs as a peer of bulk_bench: converts a file once and prints
the seconds the codec calls took (decoding and encoding, nothing else) and
the bytes they wrote.

    python_codec.py SOURCE TARGET FILE

SOURCE and TARGET are CPython codec names (big5, utf-8, utf-16-be); what a
codec cannot map becomes its replacement ("?" when encoding to Big5).
"""

import sys
import time


def main():
    source, target, path = sys.argv[1:]
    with open(path, "rb") as f:
        data = f.read()
    start = time.perf_counter()
    out = data.decode(source, "replace").encode(target, "replace")
    seconds = time.perf_counter() - start
    print(f"{seconds:.9f} {len(out)}")


if __name__ == "__main__":
    main()
