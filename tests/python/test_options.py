"""big5plus.encode and big5plus.decode: the modules' behaviour words, which
must do what the same words do to big5pconv (--missing, --illegal,
--restore), and round trips through hex escapes."""

import os
import subprocess

import pytest

import big5plus

BIG5PCONV = os.environ.get("BIG5PCONV", "big5pconv")


def converted(data, *options):
    run = subprocess.run([BIG5PCONV, *options], input=data, capture_output=True, timeout=30)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout


# Non-identical characters (é, Hangul, €, beyond the BMP), identical ones,
# escapes in the text.
TEXT = "café 中文 한국어 € \U0001F600 NI--41 IL--42 NI--4 end"


@pytest.mark.parametrize("missing", ["replace", "discard", "hex", "translit"])
@pytest.mark.parametrize("restore", ["none", "il", "ni", "both"])
def test_encode_words_as_the_converter(missing, restore):
    options = ["-f", "UTF-8", f"--missing={missing}"]
    if restore != "none":
        options.append(f"--restore={restore}")
    assert big5plus.encode(TEXT, missing=missing, restore=restore) == \
        converted(TEXT.encode(), *options)


# Illegal input of every kind, none cut short at the end.
DATA = (b"a\x80b\xa4\x30c\xa3\xe1\xa4\xa4\xfe\x40\xff NI--41IL--42 z\xa4\n\x84IL--41"
        b"\x84\xa1\x40\xa4\x7f")


@pytest.mark.parametrize("illegal", ["discard", "replace", "hex"])
@pytest.mark.parametrize("restore", ["none", "il", "ni", "both"])
def test_decode_words_as_the_converter(illegal, restore):
    options = ["-f", "BIG5+", "-t", "UTF-8", f"--illegal={illegal}"]
    if restore != "none":
        options.append(f"--restore={restore}")
    assert big5plus.decode(DATA, illegal=illegal, restore=restore) == \
        converted(DATA, *options).decode()


def escapes(prefix, data):
    return "".join(f"{prefix}{b:02X}" for b in data)


@pytest.mark.parametrize("char", ["é", "한", "€", "\U0001F600", "\u0400"])
def test_missing_hex_escapes_the_utf8_bytes(char):
    assert big5plus.encode(f"中{char}文", missing="hex") == \
        "中".encode("big5") + escapes("NI--", char.encode()).encode() + "文".encode("big5")


# Text without escapes of its own, which restoration would turn into bytes.
@pytest.mark.parametrize("text", ["café 中文 한국어 € \U0001F600 NI-- I", "é" * 1000 + "中",
                                  "\U0001F600a"])
def test_hex_escapes_decode_back_to_the_text(text):
    assert big5plus.decode(big5plus.encode(text, missing="hex"), restore="ni") == text


@pytest.mark.parametrize("data", [b"a\x80b\xa4\x30c\xa3\xe1\xfe\x40 IL--", b"\x80" * 3000,
                                  b"\xa4\x30", b"x\xa4"])
def test_illegal_hex_encodes_back_to_the_bytes(data):
    assert big5plus.encode(big5plus.decode(data, illegal="hex"), restore="il") == data


@pytest.mark.parametrize("text, expected", [
    ("café", b"cafe"),
    ("\u2160", "Ⅰ".encode("big5plus")),  # in BIG5+ as it is
    ("ß Москва", b"ss Moskva"),
    ("\uFA0C", "\u5140".encode("big5plus")),  # a compatibility ideograph to the unified one
])
def test_translit_gives_a_form_big5plus_has(text, expected):
    assert big5plus.encode(text, missing="translit") == expected


@pytest.mark.parametrize("illegal, expected", [("discard", b"ab"), ("replace", b"a?b")])
def test_lone_surrogates_when_encoding(illegal, expected):
    assert big5plus.encode("a\ud800b", illegal=illegal) == expected


def test_lone_surrogate_stops_encoding():
    with pytest.raises(UnicodeEncodeError) as caught:
        big5plus.encode("中\udc80文")
    assert (caught.value.start, caught.value.end) == (1, 2)


def test_surrogate_ends_an_escape_in_progress():
    assert big5plus.encode("NI--4\ud800", restore="ni", illegal="replace") == b"NI--4?"


@pytest.mark.parametrize("data, start, end, reason", [
    (b"a\x80", 1, 2, "illegal multibyte sequence"),
    (b"a\xff", 1, 2, "illegal multibyte sequence"),
    (b"a\xa4\n", 1, 2, "illegal multibyte sequence"),
    (b"a\xa4\xffb", 1, 3, "illegal multibyte sequence"),
    (b"\xa4\xa4\xa4", 2, 3, "incomplete multibyte sequence"),
])
def test_decode_stops_at_illegal_input(data, start, end, reason):
    with pytest.raises(UnicodeDecodeError) as caught:
        big5plus.decode(data)
    assert (caught.value.start, caught.value.end, caught.value.reason) == (start, end, reason)


@pytest.mark.parametrize("illegal, expected", [
    ("discard", "中"), ("replace", "中?"), ("hex", "中IL--A4")])
def test_character_cut_short_at_the_end_is_illegal_input(illegal, expected):
    assert big5plus.decode(b"\xa4\xa4\xa4", illegal=illegal) == expected


# A lead byte before an ASCII byte that completes no character is illegal
# alone, and the ASCII byte is read: below 0x40, 0x7F, after a lead byte
# without codes there. A byte from 0x80 up goes with the lead byte.
@pytest.mark.parametrize("data, discarded, replaced, escaped", [
    (b"ab\xa4\nxy", "ab\nxy", "ab?\nxy", "abIL--A4\nxy"),
    (b"\xa4\x30", "0", "?0", "IL--A40"),
    (b"\xa4\x7f", "\x7f", "?\x7f", "IL--A4\x7f"),
    (b"\x84\x40", "@", "?@", "IL--84@"),
    (b"\xfa\x7e", "~", "?~", "IL--FA~"),
    (b"\xa4\x00", "\x00", "?\x00", "IL--A4\x00"),
    (b"\xa4\xff", "", "?", "IL--A4IL--FF"),
    (b"\xff", "", "?", "IL--FF"),
    (b"\x84\xa1\x40", "@", "?@", "IL--84IL--A1@"),
])
def test_illegal_units_of_lead_bytes(data, discarded, replaced, escaped):
    for illegal, expected in (("discard", discarded), ("replace", replaced), ("hex", escaped)):
        assert big5plus.decode(data, illegal=illegal) == expected
        assert big5plus.decode(data, illegal=illegal) == converted(
            data, "-f", "BIG5+", "-t", "UTF-8", f"--illegal={illegal}").decode()


@pytest.mark.parametrize("call", [
    lambda: big5plus.encode("a", missing="maybe"),
    lambda: big5plus.encode("a", illegal="hex"),
    lambda: big5plus.encode("a", restore="all"),
    lambda: big5plus.decode(b"a", illegal="maybe"),
    lambda: big5plus.decode(b"a", restore=None),
])
def test_unknown_words_are_rejected(call):
    with pytest.raises(ValueError):
        call()


def test_encode_takes_only_str():
    with pytest.raises(TypeError):
        big5plus.encode(b"abc")


def test_options_are_keyword_only():
    with pytest.raises(TypeError):
        big5plus.encode("a", "replace")


@pytest.mark.parametrize("function", [big5plus.encode, big5plus.decode])
def test_docstrings_name_every_word(function):
    for word in ["replace", "discard", "hex", "il", "ni", "both"]:
        assert f'"{word}"' in function.__doc__


def test_restored_bytes_must_make_utf8():
    assert big5plus.decode(b"NI--E4NI--B8NI--AD", restore="ni") == "中"
    with pytest.raises(UnicodeDecodeError) as caught:
        big5plus.decode(b"aNI--FFb", restore="ni")
    assert (caught.value.encoding, caught.value.object) == ("utf-8", b"a\xffb")
