"""BIG5+ (Big5 Plus) for Python, over the iconv modules of BIG5+.

Importing the package registers the codec under "big5plus", "big5-plus" and
"big5_plus"::

    import big5plus
    "台灣".encode("big5plus")                 # b'\\xa5x\\xc6W'
    b"\\xa5x\\xc6W".decode("big5plus")         # '台灣'
    open(path, encoding="big5plus")

Errors are handled as Python's own CJK codecs (such as "big5") handle them,
with the handlers of the errors argument. An illegal sequence is a lead
byte with the byte after it when that is not ASCII, else one byte: an ASCII
byte after a broken lead byte (a newline, say) is decoded for itself, and
decoding goes on after the sequence. Where BIG5+ is not Big5 the codec
follows BIG5+ (its further codes; 0x80 and 0xFF start no character).
Python's own codec lookup turns "big5+" into "big5" before this codec is
asked: use "big5plus".
encode() and decode() below offer the modules' own choices instead:
hex escapes, their restoration and transliteration.
"""

import codecs
import os

from . import _big5plus, _location

__all__ = ["encode", "decode"]

_big5plus.load(os.environ.get("BIG5PLUS_MODULE_DIR")
               or os.path.normpath(os.path.join(os.path.dirname(__file__),
                                                _location.MODULE_DIR)))


def encode(text, *, missing="replace", illegal="stop", restore="none"):
    """Encode text (a str) to BIG5+ bytes with the modules' own choices.

    missing: what becomes of a missing character, one BIG5+ has no code
        for, as big5pconv --missing:
        "replace"  "?" (the default)
        "discard"  nothing
        "hex"      NI--XX for each byte of the character in UTF-8
                   ("é" is NI--C3NI--A9)
        "translit" the transliteration library's form of it where BIG5+ has
                   one ("é" is "e", "€" is "EUR"), else "?"
    illegal: what becomes of a lone surrogate, which is no character:
        "stop" raises UnicodeEncodeError (the default), "discard" drops it,
        "replace" writes "?".
    restore: hex escapes in text turned back into the byte they spell, as
        big5pconv --restore: "none" (the default), "il" (IL--XX), "ni"
        (NI--XX) or "both".

    U+FEFF, a byte-order mark to the modules, is dropped. For Python's
    error handlers ("strict", "xmlcharrefreplace", ...) use
    text.encode("big5plus", errors).
    """
    return _big5plus.encode_with(text, missing, illegal, restore)


def decode(data, *, illegal="stop", restore="none"):
    """Decode BIG5+ bytes (any bytes-like object) to a str with the
    modules' own choices.

    illegal: what becomes of illegal input, a byte or pair of bytes that is
        no BIG5+ character, as big5pconv --illegal:
        "stop"     raises UnicodeDecodeError (the default)
        "discard"  nothing
        "replace"  "?" for the sequence
        "hex"      IL--XX for each of its bytes, which encode(...,
                   restore="il") turns back into the bytes
        A character the end of data cuts short counts as illegal input.
    restore: hex escapes in data turned back into the bytes they spell:
        "none" (the default), "il", "ni" or "both"; what encode(...,
        missing="hex") wrote decodes back to the characters. The bytes
        restored must make UTF-8 with the rest, or UnicodeDecodeError
        ("utf-8") is raised.

    For Python's error handlers use data.decode("big5plus", errors).
    """
    return _big5plus.decode_with(data, illegal, restore)


class IncrementalEncoder(codecs.IncrementalEncoder):
    def encode(self, input, final=False):
        return _big5plus.encode(input, self.errors)[0]


class IncrementalDecoder(codecs.BufferedIncrementalDecoder):
    # A lead byte at the end of one input waits for the next.
    _buffer_decode = staticmethod(_big5plus.decode)


class StreamWriter(codecs.StreamWriter):
    encode = staticmethod(_big5plus.encode)


class StreamReader(codecs.StreamReader):
    def decode(self, input, errors="strict"):
        # read() passes only the bytes it kept once the stream has no more:
        # a character they start is cut short, as big5's reader says.
        return _big5plus.decode(input, errors, len(input) == len(self.bytebuffer))


_NAMES = frozenset(("big5plus", "big5_plus"))


def _search(name):
    if name.replace("-", "_") not in _NAMES:
        return None
    return codecs.CodecInfo(
        name="big5plus",
        encode=_big5plus.encode,
        decode=_big5plus.decode,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamreader=StreamReader,
        streamwriter=StreamWriter,
    )


codecs.register(_search)
