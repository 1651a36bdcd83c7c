#!/usr/bin/python3
"""The big5plus codec against Python's own big5 codec, encoding and decoding
the same real text: the zh_TW translations of Debian's iso-codes catalogs,
the characters both codecs encode, repeated to the size asked for, and its
first characters as short strings. Rounds of every measurement run
interleaved, in random order, and the figures are medians: for the whole
text in MB/s of the BIG5 bytes (10^6 bytes, the same for both codecs: they
write the same bytes for this text), for the short strings in nanoseconds
a call. Each is called as str.encode(codec) and bytes.decode(codec) (the
codec registry's path), and the short strings also through the functions
of codecs.lookup(codec) (no lookup; the tuple the codec returns).

    PYTHONPATH=build/python /usr/bin/python3 bench/python_codec_bench.py \
        [--size MB] [--rounds N] [--lengths 10,100,...] [--other EXTENSION]

--other names the _big5plus extension of another build (a copy of its
.so), measured in the same process as "other" against the same modules.
"""

import argparse
import codecs
import gettext
import glob
import importlib.machinery
import importlib.util
import os
import random
import statistics
import sys
import time

import big5plus  # noqa: F401  (registers the codec)

CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/iso_*.mo"
# Calls of a short string timed together: enough to take about this long.
SHORT_SECONDS = 0.004


def catalog_text(catalogs=CATALOGS):
    """The messages of the gettext catalogs the pattern finds, one a line."""
    pieces = []
    for path in sorted(glob.glob(catalogs)):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        pieces.extend(v for k, v in catalog.items() if k and isinstance(v, str))
    if not pieces:
        sys.exit(f"no catalogs at {catalogs} (Debian's iso-codes)")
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


def load_other(path):
    """Registers another build's extension as the codec "big5plus-other"."""
    loader = importlib.machinery.ExtensionFileLoader("_big5plus", path)
    location = importlib.util.spec_from_file_location("_big5plus", path, loader=loader)
    other = importlib.util.module_from_spec(location)
    loader.exec_module(other)
    folder = os.environ.get("BIG5PLUS_MODULE_DIR") or os.path.normpath(
        os.path.join(os.path.dirname(big5plus.__file__), big5plus._location.MODULE_DIR))
    other.load(folder)
    info = codecs.CodecInfo(name="big5plus-other", encode=other.encode, decode=other.decode)
    codecs.register(lambda name: info if name == "big5plus_other" else None)


def timed(function, argument, calls):
    start = time.perf_counter()
    for _ in range(calls):
        function(argument)
    return (time.perf_counter() - start) / calls


def measurements(text, data, lengths, codec_names):
    """(direction, size, form, codec) -> (function, argument, calls)."""
    runs = {}
    for codec in codec_names:
        info = codecs.lookup(codec)
        runs[("encode", "whole", "registry", codec)] = (lambda t, c=codec: t.encode(c), text, 1)
        runs[("decode", "whole", "registry", codec)] = (lambda d, c=codec: d.decode(c), data, 1)
        for length in lengths:
            piece = text[:length]
            encoded = piece.encode("big5")
            calls = max(1, int(SHORT_SECONDS / (1e-7 + 2e-9 * length)))
            runs[("encode", length, "registry", codec)] = (
                lambda t, c=codec: t.encode(c), piece, calls)
            runs[("decode", length, "registry", codec)] = (
                lambda d, c=codec: d.decode(c), encoded, calls)
            runs[("encode", length, "lookup", codec)] = (info.encode, piece, calls)
            runs[("decode", length, "lookup", codec)] = (info.decode, encoded, calls)
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=float, default=10, help="MB of BIG5 text (default 10)")
    parser.add_argument("--rounds", type=int, default=9, help="rounds of each (default 9)")
    parser.add_argument("--lengths", default="",
                        help="characters of the short strings, comma-separated (default none)")
    parser.add_argument("--other", help="the _big5plus extension of another build")
    args = parser.parse_args()
    lengths = [int(n) for n in args.lengths.split(",") if n]

    codec_names = ["big5", "big5plus"]
    if args.other:
        load_other(args.other)
        codec_names.append("big5plus-other")
    text = sized(encodable_by_both(catalog_text()), args.size)
    data = text.encode("big5")
    for codec in codec_names[1:]:
        if text.encode(codec) != data or data.decode(codec) != text:
            sys.exit(f"{codec} and big5 disagree on the text")
    ideographs = sum(1 for c in text if "\u4e00" <= c <= "\u9fff")
    print(f"text: {len(text)} characters, {len(data)} bytes of BIG5, "
          f"{100 * ideographs / len(text):.0f}% CJK ideographs; "
          f"Python {sys.version.split()[0]} ({sys.executable})")

    runs = measurements(text, data, lengths, codec_names)
    seconds = {key: [] for key in runs}
    for _ in range(args.rounds):
        order = list(runs)
        random.shuffle(order)
        for key in order:
            seconds[key].append(timed(*runs[key]))
    median = {key: statistics.median(values) for key, values in seconds.items()}

    def ratios(direction, size, form):
        base = median[(direction, size, form, "big5")]
        return "   ".join(f"ratio {base / median[(direction, size, form, c)]:.2f}"
                           for c in codec_names[1:])

    for direction in ("encode", "decode"):
        rates = {c: len(data) / 1e6 / median[(direction, "whole", "registry", c)]
                 for c in codec_names}
        figures = "   ".join(f"{c} {rates[c]:8.1f} MB/s" for c in codec_names)
        print(f"{direction}: {figures}   {ratios(direction, 'whole', 'registry')}")
    for direction in ("encode", "decode"):
        for length in lengths:
            for form in ("registry", "lookup"):
                figures = "   ".join(
                    f"{c} {1e9 * median[(direction, length, form, c)]:7.0f} ns"
                    for c in codec_names)
                print(f"{direction} {length:>6} chars, {form:>10}: {figures}   "
                      f"{ratios(direction, length, form)}")


if __name__ == "__main__":
    main()
