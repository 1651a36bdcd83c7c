"""Every path of the extension, the error paths among them, given back what
it allocates: a reference kept anywhere grows the blocks Python holds with
every call."""

import codecs
import gc
import sys

import pytest


def raising_handler(exc):
    raise ValueError("from the handler")


codecs.register_error("test.big5plus.raising", raising_handler)
codecs.register_error("test.big5plus.bad_answer", lambda exc: ("x",))

CALLS = [
    lambda: "中한\ud800文\U0001F600".encode("big5plus", "strict"),
    lambda: "中한\ud800文\U0001F600".encode("big5plus", "replace"),
    lambda: "中한\ud800文\U0001F600".encode("big5plus", "ignore"),
    lambda: "中한\ud800文\U0001F600".encode("big5plus", "xmlcharrefreplace"),
    lambda: "中한\udc80文".encode("big5plus", "surrogateescape"),
    lambda: "中한".encode("big5plus", "test.big5plus.raising"),
    lambda: "中한".encode("big5plus", "test.big5plus.bad_answer"),
    lambda: "中한".encode("big5plus", "no.such.handler"),
    lambda: b"\xa4\x30\xa4\xa4\x80\xa4".decode("big5plus", "strict"),
    lambda: b"\xa4\x30\xa4\xa4\x80\xa4".decode("big5plus", "replace"),
    lambda: b"\xa4\x30\xa4\xa4\x80\xa4".decode("big5plus", "surrogateescape"),
    lambda: b"\xa4\x30\xa4".decode("big5plus", "backslashreplace"),
    lambda: b"\xa4\x30".decode("big5plus", "test.big5plus.raising"),
    lambda: b"\xa4\x30".decode("big5plus", "test.big5plus.bad_answer"),
    lambda: codecs.getincrementaldecoder("big5plus")().decode(b"a\xa4"),
    lambda: __import__("big5plus").encode("café NI--41 \ud800", missing="hex",
                                          illegal="replace", restore="ni"),
    lambda: __import__("big5plus").encode("a\ud800"),
    lambda: __import__("big5plus").encode("a", missing="maybe"),
    lambda: __import__("big5plus").decode(b"a\x80NI--41\xa4", illegal="hex", restore="both"),
    lambda: __import__("big5plus").decode(b"a\x80"),
    lambda: __import__("big5plus").decode(b"a\xa4"),
]


def run(call, times):
    for _ in range(times):
        try:
            call()
        except (UnicodeError, ValueError, TypeError, LookupError):
            pass


@pytest.mark.parametrize("call", CALLS)
def test_calls_keep_nothing(call):
    run(call, 100)
    gc.collect()
    before = sys.getallocatedblocks()
    run(call, 2000)
    gc.collect()
    assert sys.getallocatedblocks() - before < 100
