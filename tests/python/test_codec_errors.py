"""The codec's error handling against Python's own big5 codec, where BIG5
and BIG5+ agree on what is a character and what is not."""

import codecs

import pytest


def outcome(call):
    """What a call gives: its result, or the exception's type and fields,
    with the codec's own name taken out."""
    try:
        return ("result", call())
    except UnicodeEncodeError as e:
        return (type(e), e.object, e.start, e.end, e.reason)
    except UnicodeDecodeError as e:
        return (type(e), bytes(e.object), e.start, e.end, e.reason)
    except Exception as e:  # noqa: BLE001  (any other exception must match too)
        return (type(e), str(e).replace("big5plus", "big5"))


HANDLERS = ["strict", "replace", "ignore", "backslashreplace", "xmlcharrefreplace",
            "namereplace", "surrogateescape", "surrogatepass"]

# Text with what neither BIG5 nor BIG5+ has: Hangul, kana, beyond the BMP,
# lone surrogates, U+FEFF, noncharacters; at the start, middle and end.
TEXTS = [
    "",
    "plain ASCII\x00with NUL",
    "中文",
    "台灣 Taiwan，臺北。",
    "한",
    "中한文",
    "中文한국어",
    "ㅎ中",
    "中\U0001F600文",
    "\U0001F600",
    "中\ud800文",
    "\udc80\udcff",
    "中\ud83d\ude00",
    "x\ufeffy",
    "\ufffe\uffff",
    "\xe9t\xe9",  # Latin-1 kind
    "中\U00020000文",  # UCS-4 kind
    "ไทย€",
    "é中ÿ",
    # what the module never sees, after a block's worth of text and between
    # characters BIG5+ lacks
    "中文" * 5000 + "\ud800文\ufeff末\U0001F600한x\uffff",
    "한" * 40 + "\udc80" + "中" * 40 + "\U00020000" + "한",
]

# Where UTF-8 and UTF-16 change length and, at U+0080, the first that is no
# single BIG5+ byte: alone, and before and after characters the codec must
# locate by the bytes written before them.
BOUNDARIES = ["\x7f", "\x80", "\xff", "\u07ff", "\u0800", "\uffff", "\U00010000"]
TEXTS += [shape.format(c) for c in BOUNDARIES for shape in ("{}", "a{}bé", "中{}é", "é{}a中")]


def short_id(text):
    return ascii(text)[:24]


@pytest.mark.parametrize("text", TEXTS, ids=short_id)
@pytest.mark.parametrize("errors", HANDLERS)
def test_encode_as_big5(text, errors):
    assert outcome(lambda: text.encode("big5plus", errors)) == \
        outcome(lambda: text.encode("big5", errors))


@pytest.mark.parametrize("text", TEXTS, ids=short_id)
def test_encode_function_returns_length_consumed(text):
    info = codecs.lookup("big5plus")
    data, consumed = info.encode(text, "replace")
    assert (data, consumed) == codecs.lookup("big5").encode(text, "replace")


# Bytes on which BIG5 and BIG5+ agree: a lead byte cut short, a lead byte
# before an ASCII byte that completes no character (in BIG5+: below 0x40,
# 0x7F, or any after 0x84-0x8D and 0xFA-0xFE, which Big5 has no codes of
# either), ASCII around them.
BYTES = [
    b"",
    b"abc",
    b"\xa4\xa4\xa4\xe5",
    b"\xa4",
    b"ab\xa4",
    b"\xa4\x30",
    b"\xa4\x0a\xa4\xa4",
    b"ab\xa4\nxy",
    b"\xa4\x30\xa4",
    b"x\xa4\x7fy",
    b"\xa4\x00z",
    b"a\x84\x40b",
    b"\x8d\x7e\xa4\xa4",
    b"\xfa\x41\x40",
    b"\xfe\x7e\xfe",
    b"\xa4\xa4\xa4",
    # ASCII alone, which is its own text; a long run of it before a cut lead
    # byte; errors among more characters than one block of the module's
    # output holds
    b"a\x00\x7f",
    b"a" * 100 + b"\xa4",
    b"\xa4\xa4" * 9000 + b"\xa4\x30" + b"\xa4\xa4" * 9000 + b"\xa4",
    b"\xa4\xa4\xa4\x30ab" * 3000,
]


# Each unit the module must not read and the units either side of each
# range of them, at every place in the vectors a two-byte str is staged in.
EDGE_UNITS = ["\ud7ff", "\ud800", "\udbff", "\udc00", "\udfff", "\ue000",
              "\ufefe", "\ufeff", "\uff00", "\ufffd", "\ufffe", "\uffff"]


@pytest.mark.parametrize("unit", EDGE_UNITS, ids=ascii)
@pytest.mark.parametrize("errors", ["strict", "replace", "backslashreplace"])
def test_encode_unit_anywhere_as_alone(unit, errors):
    tail = "文" * 40
    alone = outcome(lambda: unit.encode("big5plus", errors))
    for before in range(100):
        head = "中" * before
        text = head + unit + tail
        if alone[0] == "result":
            expected = ("result", head.encode("big5plus") + alone[1] + tail.encode("big5plus"))
        else:
            expected = (alone[0], text, before, before + 1, alone[4])
        assert outcome(lambda: text.encode("big5plus", errors)) == expected, before


# A two-byte str of 256 characters or more goes to the module as its own
# units, less what the module must not read: that, alone and with
# neighbours (a surrogate pair is two errors in a str, not one character),
# at the ends of the codec's blocks of 8,192 characters and of its vectors,
# beside a character BIG5+ lacks, in short strs and long ones.
SPECIAL_UNITS = ["\ud800", "\udc80", "\udfff", "\ud83d\ude00", "\ude00\ud83d", "\ufeff",
                 "\ufffe", "\uffff", "\ufeff\ufeff", "\ufeff한", "한\uffff", "\ud800中\udc00"]
PLACES = [0, 1, 15, 16, 17, 31, 32, 33, 8191, 8192, 8193]


@pytest.mark.parametrize("units", SPECIAL_UNITS, ids=ascii)
@pytest.mark.parametrize("errors", HANDLERS)
def test_encode_special_units_of_a_two_byte_str_as_big5(units, errors):
    for before in PLACES:
        for tail in ("", "文" * 300):
            text = "中" * before + units + tail
            assert outcome(lambda: text.encode("big5plus", errors)) == \
                outcome(lambda: text.encode("big5", errors)), (before, len(tail))


@pytest.mark.parametrize("data", BYTES)
@pytest.mark.parametrize("errors", HANDLERS)
def test_decode_as_big5(data, errors):
    assert outcome(lambda: data.decode("big5plus", errors)) == \
        outcome(lambda: data.decode("big5", errors))


@pytest.mark.parametrize("data, start, end, reason", [
    (b"\xa4", 0, 1, "incomplete multibyte sequence"),
    (b"ab\xa4", 2, 3, "incomplete multibyte sequence"),
    (b"\xa4\x30", 0, 1, "illegal multibyte sequence"),
    (b"\xa4\xa4\x80", 2, 3, "illegal multibyte sequence"),  # 0x80 starts nothing in BIG5+
    (b"\x80\xa4\xa4", 0, 1, "illegal multibyte sequence"),
    (b"\xa4\xa4\xff", 2, 3, "illegal multibyte sequence"),  # 0xFF starts no character
    (b"\xa4\x0a", 0, 1, "illegal multibyte sequence"),  # the newline is read after it
    (b"a\x84\x40", 1, 2, "illegal multibyte sequence"),
    # A lead byte and the byte from 0x80 up after it that complete no character
    # are one sequence, as the modules take them (Python's big5 takes one byte).
    (b"\xa4\xa4\xa4\xff", 2, 4, "illegal multibyte sequence"),
    (b"\x84\xa1\x40", 0, 2, "illegal multibyte sequence"),
    (b"\xa0\xfe", 0, 2, "illegal multibyte sequence"),
])
def test_decode_error_fields(data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as caught:
        data.decode("big5plus")
    e = caught.value
    assert (e.encoding, e.object, e.start, e.end, e.reason) == \
        ("big5plus", data, start, end, reason)
    assert str(e).startswith("'big5plus' codec can't decode byte")


@pytest.mark.parametrize("text, start", [("한", 0), ("中文한", 2), ("中\ud800", 1),
                                         ("\U0001F600", 0), ("a\ufeff", 1), ("\x80", 0),
                                         ("a\x80bé", 1)])
def test_encode_error_fields(text, start):
    with pytest.raises(UnicodeEncodeError) as caught:
        text.encode("big5plus")
    e = caught.value
    assert (e.encoding, e.object, e.start, e.end, e.reason) == \
        ("big5plus", text, start, start + 1, "illegal multibyte sequence")


class Recorder:
    """An error handler that records every call and answers from a script."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.calls = []

    def __call__(self, exc):
        self.calls.append((type(exc), exc.start, exc.end, exc.reason))
        return self.answers.pop(0)


class Position:
    """A position that is no int: its __index__ gives `value`, or raises
    TypeError without one."""

    def __init__(self, value=None):
        self.value = value

    def __index__(self):
        if self.value is None:
            raise TypeError("no position")
        return self.value


# (text, the handler's answers, what big5plus and big5 then give)
ENCODE_SCRIPTS = [
    # once per character, resumed after it
    ("한中국", [("<1>", 1), ("<2>", 3)]),
    # resumed further on: the character between is skipped
    ("한中국文", [("", 3)]),
    # resumed before the error: written again, then on past it
    ("中한", [("x", 0), ("y", 2)]),
    # a negative position counts from the end
    ("한中文", [("", -2)]),
    # bytes go out as they are
    ("中한", [(b"\xff\xfe", 2)]),
    # a str the codec cannot encode is an error of its own
    ("中한", [("한", 2)]),
    # answers that break the protocol
    ("한", [("x", 5)]),
    ("한", [("x", -5)]),
    ("한", [("x",)]),
    ("한", [(1, 1)]),
    ("한", [["x", 1]]),
    ("한", [("x", "1")]),
    ("한", [("x", Position(1))]),
    ("한", [("x", Position())]),
    ("한", [("x", 2**70)]),
]


@pytest.mark.parametrize("text, answers", ENCODE_SCRIPTS)
def test_registered_handler_when_encoding(text, answers):
    results = []
    for codec in ("big5plus", "big5"):
        handler = Recorder(answers)
        codecs.register_error("test.big5plus.recorder", handler)
        results.append((outcome(lambda: text.encode(codec, "test.big5plus.recorder")),
                        handler.calls))
    assert results[0] == results[1]


DECODE_SCRIPTS = [
    (b"\xa4\x30\xa4\xa4\xa4", [("<1>", 1), ("<2>", 5)]),
    (b"\xa4\x30\xa4\xa4", [("", 4)]),
    (b"\xa4\x30z", [("x", 0), ("y", 1)]),
    (b"ab\xa4", [("\ud800", 3)]),
    (b"\xa4\x30", [("\U0001F600", -1)]),
    (b"\xa4", [("x", 2)]),
    (b"\xa4", [(b"x", 1)]),
    (b"\xa4", [("x",)]),
    (b"\xa4", [("x", Position(1))]),
    (b"\xa4", [("x", Position())]),
    (b"\xa4", [("x", -2**70)]),
]


@pytest.mark.parametrize("data, answers", DECODE_SCRIPTS)
def test_registered_handler_when_decoding(data, answers):
    results = []
    for codec in ("big5plus", "big5"):
        handler = Recorder(answers)
        codecs.register_error("test.big5plus.recorder", handler)
        results.append((outcome(lambda: data.decode(codec, "test.big5plus.recorder")),
                        handler.calls))
    assert results[0] == results[1]


def test_handler_sees_one_exception_object_per_call():
    seen = []

    def handler(exc):
        seen.append(id(exc))
        return ("?", exc.end)
    codecs.register_error("test.big5plus.identity", handler)
    assert "한中국".encode("big5plus", "test.big5plus.identity") == b"?\xa4\xa4?"
    assert len(seen) == 2 and seen[0] == seen[1]


def test_unknown_handler_is_looked_up_only_at_an_error():
    assert "中文".encode("big5plus", "no.such.handler") == "中文".encode("big5")
    assert b"\xa4\xa4".decode("big5plus", "no.such.handler") == "中"
    with pytest.raises(LookupError):
        "한".encode("big5plus", "no.such.handler")
    with pytest.raises(LookupError):
        b"\xa4".decode("big5plus", "no.such.handler")


@pytest.mark.parametrize("data", [b"\xa4\x30\xa4\xa4", b"a\x80b", b"\xa4",
                                  b"\xa4\xa4\xa4\x0a\xfe"])
def test_surrogateescape_gives_back_the_bytes(data):
    text = data.decode("big5plus", "surrogateescape")
    assert text.encode("big5plus", "surrogateescape") == data


def test_non_str_input_is_converted_with_str_as_by_big5():
    assert codecs.encode(123, "big5plus") == codecs.encode(123, "big5") == b"123"


@pytest.mark.parametrize("data", [bytearray(b"\xa4\xa4"), memoryview(b"\xa4\xa4")])
def test_decode_reads_any_bytes_like_object(data):
    assert codecs.decode(data, "big5plus") == "中"


def test_errors_must_be_a_str():
    with pytest.raises(TypeError):
        codecs.lookup("big5plus").encode("中", 1)


def test_handler_encoding_with_the_codec_leaves_the_call_it_is_in_alone():
    text = "中한é" * 3000 + "末"  # more than a block
    results = []
    for codec in ("big5plus", "big5"):
        def handler(exc, codec=codec):
            nested = exc.object[exc.start:exc.end] + "中文" * 10
            return (nested.encode(codec, "backslashreplace"), exc.end)
        codecs.register_error("test.big5plus.nested", handler)
        results.append(outcome(lambda: text.encode(codec, "test.big5plus.nested")))
    assert results[0] == results[1]


def one_character(codec, data):
    """Whether data decodes as exactly one character."""
    try:
        return len(data.decode(codec)) == 1
    except UnicodeDecodeError:
        return False


def test_lead_byte_before_ascii_as_big5_on_the_codes_both_share():
    """Every lead byte before every ASCII byte: where neither codec has the
    code, both take the lead byte alone and read the ASCII byte; where both
    have it, both read one character."""
    neither = both = 0
    for lead in range(0x81, 0xFF):
        for ascii_byte in range(0x80):
            data = bytes((lead, ascii_byte)) + b"z"
            ours, theirs = one_character("big5plus", data[:2]), one_character("big5", data[:2])
            if ours != theirs:
                continue
            if ours:
                both += 1
                continue
            neither += 1
            for errors in ("replace", "ignore", "backslashreplace", "surrogateescape"):
                assert data.decode("big5plus", errors) == data.decode("big5", errors), \
                    (data, errors)
    assert neither > 0 and both > 0


# A lead byte and an ASCII byte that completes no character, cut between the
# two: the lead byte waits, then is illegal alone; a byte from 0x80 up goes
# with it.
SPLIT_CASES = [
    (b"a\xa4", b"\nb", "a\ufffd\nb"),
    (b"\x84", b"\x40", "\ufffd@"),
    (b"\xa4", b"\x7f", "\ufffd\x7f"),
    (b"\xfe", b"\x00", "\ufffd\x00"),
    (b"\xa4", b"\xff", "\ufffd"),
    (b"\x84", b"\xa1\x40", "\ufffd@"),
]


@pytest.mark.parametrize("first, second, text", SPLIT_CASES)
def test_illegal_unit_cut_between_calls(first, second, text):
    decoder = codecs.getincrementaldecoder("big5plus")("replace")
    assert decoder.decode(first) + decoder.decode(second, final=True) == text
    assert (first + second).decode("big5plus", "replace") == text
