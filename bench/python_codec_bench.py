#!/usr/bin/python3
"""The big5plus codec against Python's own big5 codec, encoding and decoding
the same real text: the zh_TW translations of Debian's iso-codes catalogs,
the characters both codecs encode, repeated to the size asked for. Rounds
of every measurement run interleaved, in random order, and the figures are
medians, in MB/s of the BIG5 bytes (10^6 bytes, the same for both codecs:
they write the same bytes for this text).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_codec_bench.py [--size MB] [--rounds N]
"""

import argparse
import gettext
import glob
import random
import statistics
import sys
import time

import big5plus  # noqa: F401  (registers the codec)

CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/iso_*.mo"


def catalog_text():
    pieces = []
    for path in sorted(glob.glob(CATALOGS)):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        pieces.extend(v for k, v in catalog.items() if k and isinstance(v, str))
    if not pieces:
        sys.exit(f"no catalogs at {CATALOGS} (Debian's iso-codes)")
    return "\n".join(pieces)


def encodable_by_both(text):
    def both(c):
        try:
            return c.encode("big5") == c.encode("big5plus")
        except UnicodeEncodeError:
            return False
    keep = {c for c in set(text) if both(c)}
    return "".join(c for c in text if c in keep)


def sized(text, megabytes):
    size = int(megabytes * 1e6)
    encoded = len(text.encode("big5"))
    return text * max(1, size // encoded)


def timed(function, argument):
    start = time.perf_counter()
    function(argument)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=float, default=10, help="MB of BIG5 text (default 10)")
    parser.add_argument("--rounds", type=int, default=9, help="rounds of each (default 9)")
    args = parser.parse_args()

    text = sized(encodable_by_both(catalog_text()), args.size)
    data = text.encode("big5")
    if text.encode("big5plus") != data or data.decode("big5plus") != text:
        sys.exit("big5plus and big5 disagree on the text")
    ideographs = sum(1 for c in text if "\u4e00" <= c <= "\u9fff")
    print(f"text: {len(text)} characters, {len(data)} bytes of BIG5, "
          f"{100 * ideographs / len(text):.0f}% CJK ideographs; "
          f"Python {sys.version.split()[0]} ({sys.executable})")

    runs = {}
    for codec in ("big5", "big5plus"):
        runs[("encode", codec)] = (lambda t, c=codec: t.encode(c), text)
        runs[("decode", codec)] = (lambda d, c=codec: d.decode(c), data)
    seconds = {key: [] for key in runs}
    for _ in range(args.rounds):
        order = list(runs)
        random.shuffle(order)
        for key in order:
            function, argument = runs[key]
            seconds[key].append(timed(function, argument))

    for direction in ("encode", "decode"):
        rates = {codec: len(data) / 1e6 / statistics.median(seconds[(direction, codec)])
                 for codec in ("big5", "big5plus")}
        ratio = rates["big5plus"] / rates["big5"]
        print(f"{direction}: big5 {rates['big5']:8.1f} MB/s   "
              f"big5plus {rates['big5plus']:8.1f} MB/s   ratio {ratio:.2f}")


if __name__ == "__main__":
    main()
