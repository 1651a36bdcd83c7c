"""The codec on little C stack: error handlers that call the codec again,
as deep as Python's recursion limit, and threads with small stacks. Each
case runs in a Python of its own, so that a crash fails the case."""

import subprocess
import sys

import pytest


def run_python(script, *args):
    run = subprocess.run([sys.executable, "-c", script, *args], capture_output=True, text=True,
                         timeout=60)
    return run.returncode, run.stdout, run.stderr


# A handler that converts the failing input again with itself, without end.
RECURSING = """
import codecs, sys
import big5plus
codec, direction = sys.argv[1:]

def again(exc):
    if direction == "encode":
        exc.object.encode(codec, "test.big5plus.again")
    else:
        exc.object.decode(codec, "test.big5plus.again")
    return ("", exc.end)

codecs.register_error("test.big5plus.again", again)
try:
    if direction == "encode":
        "中한".encode(codec, "test.big5plus.again")
    else:
        b"\\xa4\\xa4\\xa4".decode(codec, "test.big5plus.again")
except RecursionError:
    print("RecursionError")
"""


@pytest.mark.parametrize("direction", ["encode", "decode"])
def test_recursing_handler_raises_recursion_error_as_big5(direction):
    outcomes = {codec: run_python(RECURSING, codec, direction)[:2]
                for codec in ("big5", "big5plus")}
    assert outcomes == {codec: (0, "RecursionError\n") for codec in ("big5", "big5plus")}


# Conversions of more than a block, each run where the argument says: in a
# thread with a 32 KiB stack, or in the main thread; their results printed.
CALLS = """
import codecs, sys, threading
import big5plus

TEXT = "中文 한국어 é €" * 2000 + "\\ud800"
DATA = b"\\xa4\\xa4\\x80\\xa4\\x30 IL--41 NI--42 z" * 2000
CALLS = [
    lambda: big5plus.encode(TEXT, missing="hex", illegal="replace"),
    lambda: big5plus.encode(TEXT, missing="translit", illegal="discard"),
    lambda: big5plus.encode(TEXT, missing="discard", illegal="replace", restore="both"),
    lambda: big5plus.decode(DATA, illegal="hex", restore="ni"),
    lambda: TEXT.encode("big5plus", "backslashreplace"),
    lambda: TEXT[:-1].encode("big5plus", "xmlcharrefreplace"),
    lambda: DATA.decode("big5plus", "backslashreplace"),
    lambda: codecs.getincrementaldecoder("big5plus")("replace").decode(DATA),
]

def run_all(results):
    results.extend(call() for call in CALLS)

results = []
if sys.argv[1] == "small stack":
    threading.stack_size(32768)
    worker = threading.Thread(target=run_all, args=(results,))
    worker.start()
    worker.join()
else:
    run_all(results)
for result in results:
    print(ascii(result))
"""
CALL_COUNT = 8


def test_conversions_run_in_a_thread_with_a_32_kib_stack():
    outcomes = [run_python(CALLS, where) for where in ("small stack", "main thread")]
    for returncode, _, errors in outcomes:
        assert returncode == 0, errors
    small, main = (stdout for _, stdout, _ in outcomes)
    assert small.count("\n") == CALL_COUNT and small == main
