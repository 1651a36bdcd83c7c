#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small input in the layout its target reads (see the comment
at the top of each target). Inputs the fuzzers found faults with are kept
beside these, under names starting with "regression-", and are not written
by this script.

Run from the repository root: python3 fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "corpus")
PAIRS_TABLE = os.path.join(HERE, os.pardir, "modules", "pairs.txt")


def family_pairs():
    """(pair, reads) for each row of modules/pairs.txt."""
    with open(PAIRS_TABLE, encoding="ascii") as table:
        rows = [line.split() for line in table if line[:1].isalnum()]
    return [(row[0], row[3]) for row in rows]


# Positions of the behaviour bits in the targets' 16-bit word choice.
SKIP_NUL, REPLACE, IL_DISCARD, IL_TO_HEX, IL_FROM_HEX = 1, 2, 4, 8, 16
NI_DISCARD, NI_TO_HEX, NI_FROM_HEX, TRANSLIT, UNDEFINED = 32, 64, 128, 256, 512

# Operations of the conversion target: (kind, a, b).
def convert(extend, room):
    return (0, extend, room)

def flush(room):
    return (3, 0, room)

def reset(how):
    return (4, how, 0)

def get(which):
    return (5, which, 0)

def set_request(which, value):
    return (6, which, value)

def empty_call(room):
    return (7, 0, room)

AMPLE = 0xFF


def units(*codes):
    return b"".join(struct.pack(">H", c) for c in codes)


def text(ascii_text):
    return units(*(ord(c) for c in ascii_text))


def conversion_seed(word, data, ops):
    out = struct.pack("<HH", word, len(data)) + data
    for op in ops:
        out += bytes(op)
    return out


def iconvstr_seed(flags, room, data):
    return struct.pack("<HH", flags, room) + data


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


MIXED = units(0x41, 0x4E00, 0x00E9, 0x3000, 0xFFE5, 0x9FA6, 0x00A0, 0x42)
ILLEGAL = units(0x41, 0xD800, 0x42, 0xDFFF, 0xFFFE, 0xFFFF, 0x43)
TRANSLITERATED = units(0x00E9, 0x00C6, 0x2603, 0x00C0, 0x00E8, 0x00EA, 0x00EB, 0x00EC, 0x41)
ESCAPES = text("NI--A4NI--40IL--fFNNI--41NINI--41IL--4GNIL--41")

CONVERSION = {
    "empty": b"",
    "mixed-small-rooms": conversion_seed(
        0, MIXED, [convert(3, 1), convert(5, 2), convert(0, 0), convert(9, 3), convert(2, 40)]),
    "mixed-one-unit-per-call": conversion_seed(
        0, MIXED, [convert(2, AMPLE)] * 8),
    "escapes-split-everywhere": conversion_seed(
        NI_FROM_HEX | IL_FROM_HEX, ESCAPES,
        [convert(1, AMPLE), convert(3, 2), convert(7, 1), convert(5, 0), convert(11, 3)] * 4),
    "escapes-written-and-restored": conversion_seed(
        NI_TO_HEX | IL_TO_HEX | NI_FROM_HEX, MIXED + ILLEGAL, [convert(6, 11), convert(6, 12)] * 6),
    "held-then-mismatch": conversion_seed(
        NI_FROM_HEX | IL_FROM_HEX, text("NI--") + text("-41"), [convert(8, AMPLE), convert(6, AMPLE)]),
    "held-then-flush-small": conversion_seed(
        IL_FROM_HEX, text("IL-") + text("-41"), [convert(6, AMPLE), flush(2), flush(3)]),
    "held-then-reset": conversion_seed(
        IL_FROM_HEX, text("IL-") + text("-41"), [convert(6, AMPLE), reset(0), reset(1), reset(2),
                                                 convert(6, AMPLE)]),
    "held-then-empty-call": conversion_seed(
        NI_FROM_HEX, text("NI-") + text("-41"), [convert(6, AMPLE), empty_call(4), convert(6, 1)]),
    "odd-final-byte-inside-a-sequence": conversion_seed(
        NI_FROM_HEX, text("NI-") + b"\x00", [convert(7, AMPLE)]),
    "odd-chunk-carried": conversion_seed(
        0, MIXED + b"\x4e", [convert(3, AMPLE), convert(4, AMPLE), convert(1, 1)]),
    "illegal-stops": conversion_seed(0, ILLEGAL, [convert(4, AMPLE), convert(10, AMPLE)]),
    # set_request 3: the stop before non-identical characters (value 1 on, 0 off).
    "stops-before-non-identical": conversion_seed(
        NI_TO_HEX | NI_FROM_HEX, MIXED + ILLEGAL + MIXED,
        [set_request(3, 1), convert(5, 3), convert(4, 11), convert(9, AMPLE), convert(8, 12),
         set_request(3, 0), convert(20, AMPLE)]),
    "illegal-replaced": conversion_seed(REPLACE, ILLEGAL, [convert(5, 1)] * 4),
    "illegal-discarded": conversion_seed(IL_DISCARD | NI_DISCARD, ILLEGAL + MIXED, []),
    "illegal-to-hex-tight": conversion_seed(IL_TO_HEX, ILLEGAL, [convert(4, 11), convert(0, 12)] * 3),
    "transliterated": conversion_seed(TRANSLIT, TRANSLITERATED, [convert(4, 1), convert(4, 31)] * 4),
    "transliterated-or-hex": conversion_seed(
        TRANSLIT | NI_TO_HEX | UNDEFINED, TRANSLITERATED, [convert(16, 12)]),
    "nul-and-byte-order-marks": conversion_seed(
        SKIP_NUL, units(0xFEFF, 0x41, 0, 0xFEFF, 0, 0x42, 0xFEFF), [convert(4, 1), convert(8, 0)]),
    "controls-between-calls": conversion_seed(
        NI_FROM_HEX, ESCAPES + MIXED,
        [convert(9, 4), get(0), get(1), get(2), get(3), get(4), get(5), get(6), get(7), get(8),
         set_request(1, 1), convert(12, 20), set_request(2, 2), convert(12, 20),
         set_request(0, 0x50), convert(30, AMPLE), set_request(3, 0), flush(AMPLE)]),
}

ICONVSTR = {
    "empty": b"",
    "plain": iconvstr_seed(0, 0xFFFF, text("AB")),
    "nul-ends": iconvstr_seed(0, 0xFFFF, units(0x41, 0, 0x42)),
    "nul-skipped": iconvstr_seed(SKIP_NUL, 0xFFFF, units(0x41, 0, 0x42, 0, 0)),
    "nul-after-room": iconvstr_seed(SKIP_NUL, 1, units(0x41, 0)),
    "odd-final-byte": iconvstr_seed(0, 0xFFFF, text("A") + b"\x00"),
    "odd-final-byte-replaced": iconvstr_seed(REPLACE, 0xFFFF, text("A") + b"\x00"),
    "odd-final-byte-no-room": iconvstr_seed(REPLACE, 1, text("A") + b"\x00"),
    "lone-surrogate": iconvstr_seed(0, 0xFFFF, units(0x41, 0xD800, 0x42)),
    "lone-surrogate-replaced": iconvstr_seed(REPLACE, 0xFFFF, units(0x41, 0xD800, 0x42)),
    "other-bits-ignored": iconvstr_seed(IL_DISCARD | NI_TO_HEX | NI_FROM_HEX | 0xFF00, 0xFFFF,
                                        text("NI--41") + units(0xD800, 0x00E9)),
    "mixed-tight": iconvstr_seed(REPLACE | SKIP_NUL, 5, MIXED + units(0, 0xFFFE) + b"\x41"),
}

CODECS = {
    "empty": b"",
    # kind % 9 picks the check; the bytes after it are what it works on.
    "ucs2-reads": bytes([0 + 9 * 2, 0x00, 0x41, 0 + 9 * 2, 0xFE, 0xFF, 0 + 9 * 2, 0xD8, 0x00,
                         0 + 9 * 1, 0x41, 0 + 9 * 2, 0xFF, 0xFE, 8]),
    "big5p-reads": bytes([1 + 9 * 1, 0xA4, 0x40, 1 + 9 * 1, 0xA4, 0x7F, 1 + 9 * 1, 0xA4, 0x3F,
                          1, 0x80, 1, 0xFF, 1, 0xA4, 1, 0x41]),
    "outputs": bytes([2, 0x00, 0x4E, 1, 2, 0x00, 0x4E, 2, 3, 1, 0x40, 0xA4, 1, 3, 1, 0x40, 0xA4,
                      2, 3, 0, 0, 0, 3, 3, 0xFF, 0xFF, 0xFF, 0xFF, 3]),
    "mappings": bytes([5, 1, 0xA7, 0x00, 5, 1, 0xE5, 0xFF, 5, 1, 0xA6, 0x9F, 5, 1, 0xE6, 0xFF,
                       5, 3, 0x00, 0x00, 0x01, 0x00, 5, 1, 0x93, 0x25, 5, 0, 0x7F, 5, 0, 0x80]),
    "to-ucs4": bytes([4, 1, 0xFF, 0xFF, 4, 3, 0xFF, 0xFF, 0xFF, 0xFF, 4, 1, 0x40, 0xA4, 4, 0, 0x41,
                      4, 3, 0x00, 0x00, 0x01, 0x00]),
    "digits": bytes(sum(([6, 0, ord(c)] for c in "09AFafGg/:@`"), [])),
    "mb-to-inc": bytes([7 + 9 * 1, 0x41, 7 + 9 * 2, 0xA4, 0x40, 7 + 9 * 4, 1, 2, 3, 4, 7]),
}


# The family fuzzer: word, source, then (extend, room) per call, then the
# room of a first flush. Extend 0 hands over all the input.
def family_seed(word, data, calls, flush_room=0):
    out = struct.pack("<HH", word, len(data)) + data
    for extend, room in calls:
        out += bytes([extend, room])
    return out + bytes([flush_room])


def utf8(s):
    return s.encode("utf-8")


def utf16_sources(order):
    """The family's UTF-16 sources in one byte order: "<" little, ">" big."""
    codec = "utf-16-le" if order == "<" else "utf-16-be"

    def encoded(s):
        return s.encode(codec)

    def unit_bytes(*values):
        return b"".join(struct.pack(order + "H", v) for v in values)

    return {
        "mixed": encoded("A\u4e00\u00e9\u3000\uffe5\u9fa6\u00a0B\U0001F600\U00021D53"),
        # lone high and low surrogates, a reversed pair, U+FFFE, a cut pair
        "illegal": encoded("A") + unit_bytes(0xD800, 0x42, 0xDFFF, 0xDE00, 0xD83D, 0xFFFE, 0x43,
                                             0xD83D),
        "escapes": encoded("NI--A4NI--40IL--fFNNI--41NINI--41IL--4GNIL--41"),
        "transliterated": encoded("\u00e9\u00c6\u2603\u00c0\u00e8\uac00\U0001F600A"),
        # a high surrogate and the first byte of its low one
        "cut": encoded("A\u4e00") + unit_bytes(0xD83D, 0xDE00)[:3],
    }


def big5p(*codes):
    return b"".join(struct.pack(">H", c) if c > 0xFF else bytes([c]) for c in codes)


# UCS-4 in the byte order of the machine the fuzzers run on (glibc's
# internal form).
def ucs4(*values):
    return b"".join(struct.pack("=I", v) for v in values)


def ucs4_text(s):
    return ucs4(*(ord(c) for c in s))


# Each codec's own characters, problem ones among them, and escapes, for the
# modules that read it.
FAMILY_SOURCES = {
    "ucs2be": {
        "mixed": MIXED,
        "illegal": ILLEGAL,
        "escapes": ESCAPES,
        "transliterated": TRANSLITERATED,
        "cut": MIXED + b"\x4e",
    },
    "utf8": {
        "mixed": utf8("A\u4e00\u00e9\u3000\uffe5\u9fa6\u00a0B\U0001F600\U00021D53"),
        "illegal": b"A\xc0\xafB\xed\xa0\x80\xf4\x90\x80\x80\x80\xff\xe4\xb8C",
        "escapes": b"NI--A4NI--40IL--fFNNI--41NINI--41IL--4GNIL--41",
        "transliterated": utf8("\u00e9\u00c6\u2603\u00c0\u00e8\uac00A"),
        "cut": utf8("A\u4e00") + b"\xe4\xb8",
    },
    "ucs4": {
        "mixed": ucs4_text("A\u4e00\u00e9\u3000\uffe5\u9fa6\u00a0B\U0001F600\U00021D53"),
        # surrogates, values beyond U+10FFFF, the mark
        "illegal": ucs4(0x41, 0xD800, 0x42, 0xDFFF, 0x110000, 0xFFFFFFFF, 0xFEFF, 0x43),
        "escapes": ucs4_text("NI--A4NI--40IL--fFNNI--41NINI--41IL--4GNIL--41"),
        "transliterated": ucs4_text("\u00e9\u00c6\u2603\u00c0\u00e8\uac00A\U0001F600"),
        "cut": ucs4_text("A\u4e00") + ucs4(0x4E00)[:3],
    },
    "utf16le": utf16_sources("<"),
    "utf16be": utf16_sources(">"),
    "big5p": {
        "mixed": big5p(0x41, 0xA440, 0xA140, 0xF9FE, 0x42, 0xA1B1),
        # lead bytes illegal alone before ASCII, and with a byte from 0x80 up
        "illegal": big5p(0x41, 0xA420, 0x80, 0x42, 0xA47F, 0xFE40, 0x43, 0xA40A, 0xFF, 0xA4FF,
                         0x84A1, 0x40),
        "escapes": b"IL--80NI--A4IL--fFNNI--41IL--4GNIL--41",
        "transliterated": big5p(0xA440, 0xC6A1, 0xC879, 0xF9FE, 0x41),
        "cut": big5p(0x41, 0xA440) + b"\xa4",
    },
}

# Calls with tight rooms, one byte per call, and everything at once.
FAMILY_SHAPES = {
    "small-rooms": (0, [(3, 1), (5, 2), (0xFF, 0), (9, 3), (2, 40)] * 3, 2),
    "byte-per-call": (0, [(1, 0xFF)] * 48, 0),
    "hex-both-ways": (NI_FROM_HEX | IL_FROM_HEX | NI_TO_HEX | IL_TO_HEX,
                      [(1, 0xFF), (3, 2), (7, 1), (5, 0), (11, 3)] * 4, 1),
    "replace-translit": (REPLACE | TRANSLIT | UNDEFINED, [(4, 1), (4, 31)] * 6, 3),
    "discard": (IL_DISCARD | NI_DISCARD | SKIP_NUL, [(2, 4), (6, 12)] * 6, 0),
}

# Which source goes with which shape.
FAMILY_SEEDS = {
    "small-rooms": "mixed",
    "byte-per-call": "cut",
    "hex-both-ways": "escapes",
    "replace-translit": "transliterated",
    "discard": "illegal",
}


def main():
    for name, data in CONVERSION.items():
        write("conversion_fuzzer", name, data)
    for name, data in ICONVSTR.items():
        write("iconvstr_fuzzer", name, data)
    for name, data in CODECS.items():
        write("codecs_fuzzer", name, data)
    for pair, reads in family_pairs():
        sources = FAMILY_SOURCES[reads]
        target = "family_%s_fuzzer" % pair
        write(target, "empty", b"")
        for shape, source in FAMILY_SEEDS.items():
            word, calls, flush_room = FAMILY_SHAPES[shape]
            write(target, "%s-%s" % (source, shape),
                  family_seed(word, sources[source], calls, flush_room))


if __name__ == "__main__":
    main()
