"""Real text, the zh_TW catalogs of Debian's iso-codes, and every BIG5+
code: the codec against Python's big5 where both write the same, and
against big5pconv on everything."""

import codecs
import os
import random
import subprocess
import sys

import pytest

BIG5PCONV = os.environ.get("BIG5PCONV", "big5pconv")


def converted(data, *options):
    run = subprocess.run([BIG5PCONV, *options], input=data, capture_output=True, timeout=60)
    assert run.returncode == 0, run.stderr.decode()
    return run.stdout


def test_common_text_as_big5(common_text):
    data = common_text.encode("big5")
    assert common_text.encode("big5plus") == data
    assert data.decode("big5plus") == common_text


def test_real_text_as_the_converter(real_text):
    data = real_text.encode("big5plus", "replace")
    assert data == converted(real_text.encode(), "-f", "UTF-8")
    assert data.decode("big5plus") == converted(data, "-f", "BIG5+", "-t", "UTF-8").decode()


@pytest.mark.parametrize("errors", ["strict", "xmlcharrefreplace", "test.big5plus.count"])
def test_real_text_with_what_big5plus_lacks(common_text, errors):
    calls = []

    def count(exc):
        calls.append(exc.start)
        return ("&#%d;" % ord(exc.object[exc.start]), exc.end)
    codecs.register_error("test.big5plus.count", count)
    lacking = "한국어"
    text = lacking.join(common_text[i:i + 2000] for i in range(0, 24000, 2000))
    assert len(common_text) >= 24000
    got = outcome = None
    try:
        got = text.encode("big5plus", errors)
    except UnicodeEncodeError as e:
        outcome = (e.start, e.end)
    if errors == "strict":
        assert outcome == (2000, 2001)
        return
    expected = text.replace(lacking, "".join("&#%d;" % ord(c) for c in lacking))
    assert got == expected.encode("big5plus")
    if errors != "xmlcharrefreplace":
        assert len(calls) == 3 * 11


def two_byte_codes():
    return [bytes((lead, trail)) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]


def test_every_two_byte_code_as_the_converter():
    codes = two_byte_codes()
    ours = []
    for code in codes:
        try:
            ours.append(code.decode("big5plus"))
        except UnicodeDecodeError as e:
            # a lead byte is illegal alone before an ASCII byte, which is read
            ascii_after = code[1] < 0x80
            assert (e.start, e.end, e.reason) == \
                (0, 1 if ascii_after else 2, "illegal multibyte sequence")
            ours.append("IL--%02X" % code[0] +
                        (chr(code[1]) if ascii_after else "IL--%02X" % code[1]))
    theirs = converted(b"\n".join(codes), "-f", "BIG5+", "-t", "UTF-8",
                       "--illegal=hex").decode().split("\n")
    assert ours == theirs
    # and what they decode to encodes as the converter encodes it (BIG5+
    # decodes some codes to characters it writes with other codes)
    text = "\n".join(ours)
    assert text.encode("big5plus", "replace") == converted(text.encode(), "-f", "UTF-8")


@pytest.mark.parametrize("seed", range(4))
def test_real_text_decoded_in_random_pieces(common_text, seed):
    data = common_text.encode("big5plus")
    rng = random.Random(seed)
    decoder = codecs.getincrementaldecoder("big5plus")()
    pieces = []
    at = 0
    while at < len(data):
        n = rng.randint(1, 4097)
        pieces.append(decoder.decode(data[at:at + n]))
        at += n
    pieces.append(decoder.decode(b"", final=True))
    assert "".join(pieces) == common_text


@pytest.mark.parametrize("data", [b"a\x80b", b"a\xffb", b"\xff", b"\xa4\xa4\xff\xa4\xe5"])
def test_bytes_that_start_no_code_as_the_converter(data):
    run = subprocess.run([BIG5PCONV, "-f", "BIG5+", "-t", "UTF-8"], input=data,
                         capture_output=True, timeout=30)
    try:
        ours = data.decode("big5plus")
    except UnicodeDecodeError as e:
        assert run.returncode != 0
        assert run.stdout.decode() == data[:e.start].decode("big5plus")
    else:
        assert run.returncode == 0 and run.stdout.decode() == ours


# Page faults of one large encode in a fresh interpreter, whose result is
# memory the system has not given it yet: per page of the result.
FAULTS_PER_PAGE = """
import resource, sys
import big5plus
text = "台灣中文\\n" * 2_000_000
before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
data = text.encode(sys.argv[1])
faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before
print(faults / (len(data) / 4096))
"""


def test_large_encode_faults_a_page_of_its_result_once_as_big5():
    """Stores that read what they keep would fault each fresh page twice."""
    def faults_per_page(codec):
        run = subprocess.run([sys.executable, "-c", FAULTS_PER_PAGE, codec], capture_output=True,
                             text=True, timeout=60)
        assert run.returncode == 0, run.stderr
        return float(run.stdout)
    big5 = faults_per_page("big5")
    if big5 < 0.5:
        pytest.skip("the result is mapped in huge pages, which fault once for many")
    assert big5 < 1.5
    assert faults_per_page("big5plus") < big5 * 1.25
