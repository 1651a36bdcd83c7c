#!/usr/bin/python3
"""The big5plus codec against Python's own big5 codec encoding text half
non-identical in BIG5+, under each error handler: the ko translations of
Debian's iso-codes catalogs (Hangul, non-identical in both codecs, among
ASCII), limited to the characters both codecs write alike under "replace",
repeated to the size asked for. Rounds run interleaved, in random order;
the figures are medians, in MB/s of the UTF-8 text (10^6 bytes).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_non_id_bench.py [--size MB] [--rounds N]
"""

import argparse
import random
import statistics
import sys
import time

import big5plus  # noqa: F401  (registers the codec)
from python_codec_bench import catalog_text

CATALOGS = "/usr/share/locale/ko/LC_MESSAGES/iso_*.mo"
HANDLERS = ("replace", "ignore", "xmlcharrefreplace", "backslashreplace", "bench.count")


def alike_in_both(text):
    keep = {c for c in set(text)
            if c.encode("big5", "replace") == c.encode("big5plus", "replace")}
    return "".join(c for c in text if c in keep)


def count_handler(error):
    """A handler of Python's own: "?" for each character, as replace writes."""
    return "?" * (error.end - error.start), error.end


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=float, default=10, help="MB of UTF-8 text (default 10)")
    parser.add_argument("--rounds", type=int, default=9, help="rounds of each (default 9)")
    args = parser.parse_args()
    import codecs
    codecs.register_error("bench.count", count_handler)

    text = alike_in_both(catalog_text(CATALOGS))
    size = len(text.encode("utf-8"))
    text = text * max(1, int(args.size * 1e6) // size)
    size = len(text.encode("utf-8"))
    non_id = sum(1 for c in text if c.encode("big5plus", "ignore") == b"")
    print(f"text: {len(text)} characters, {size} bytes of UTF-8, "
          f"{100 * non_id / len(text):.0f}% non-identical in both; "
          f"Python {sys.version.split()[0]} ({sys.executable})")

    runs = {}
    for handler in HANDLERS:
        if text.encode("big5", handler) != text.encode("big5plus", handler):
            sys.exit(f"big5plus and big5 disagree on the text under {handler}")
        for codec in ("big5", "big5plus"):
            runs[(handler, codec)] = lambda c=codec, h=handler: text.encode(c, h)
    seconds = {key: [] for key in runs}
    for _ in range(args.rounds):
        order = list(runs)
        random.shuffle(order)
        for key in order:
            start = time.perf_counter()
            runs[key]()
            seconds[key].append(time.perf_counter() - start)

    for handler in HANDLERS:
        rates = {codec: size / 1e6 / statistics.median(seconds[(handler, codec)])
                 for codec in ("big5", "big5plus")}
        print(f"{handler:18} big5 {rates['big5']:8.1f} MB/s   "
              f"big5plus {rates['big5plus']:8.1f} MB/s   "
              f"ratio {rates['big5plus'] / rates['big5']:.2f}")


if __name__ == "__main__":
    main()
