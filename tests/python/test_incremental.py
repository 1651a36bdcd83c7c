"""The incremental encoder and decoder, the stream reader and writer, and
io.TextIOWrapper over them, with input cut anywhere: every cut must give
what converting the whole at once gives."""

import codecs
import io
import random

import pytest

SEEDS = range(8)

SAMPLE = "台灣 Taiwan，臺北市。\n中文한국어 ok\n" * 40 + "末"


def cuts(data, seed):
    """data in pieces of random length, some of them empty."""
    rng = random.Random(seed)
    pieces = []
    at = 0
    while at < len(data):
        n = rng.choice([0, 1, 1, 2, 3, 5, 8, 64])
        pieces.append(data[at:at + n])
        at += n
    return pieces


@pytest.fixture(scope="module")
def sample_bytes():
    return SAMPLE.encode("big5plus", "replace")


@pytest.mark.parametrize("seed", SEEDS)
def test_incremental_decoder_with_any_cut(sample_bytes, seed):
    decoder = codecs.getincrementaldecoder("big5plus")("replace")
    text = "".join(decoder.decode(piece) for piece in cuts(sample_bytes, seed))
    text += decoder.decode(b"", final=True)
    assert text == sample_bytes.decode("big5plus", "replace")


@pytest.mark.parametrize("seed", SEEDS)
def test_incremental_encoder_with_any_cut(seed):
    encoder = codecs.getincrementalencoder("big5plus")("replace")
    data = b"".join(encoder.encode(piece) for piece in cuts(SAMPLE, seed))
    data += encoder.encode("", final=True)
    assert data == SAMPLE.encode("big5plus", "replace")


@pytest.mark.parametrize("seed", SEEDS)
def test_iterdecode_and_iterencode(sample_bytes, seed):
    text = "".join(codecs.iterdecode(cuts(sample_bytes, seed), "big5plus", "replace"))
    assert text == sample_bytes.decode("big5plus", "replace")
    data = b"".join(codecs.iterencode(cuts(text, seed), "big5plus", "replace"))
    assert data == sample_bytes


# (pieces, what decoding them one by one gives, and whether big5 gives the same)
CUT_CASES = [
    ([b"\xa4", b"\xa4"], "中"),
    ([b"a\xa4", b"", b"\xa4b"], "a中b"),
    ([b"\xa4\xa4\xa4", b"\xe5"], "中文"),
]


@pytest.mark.parametrize("pieces, text", CUT_CASES)
def test_lead_byte_at_the_end_of_a_piece_waits(pieces, text):
    for codec in ("big5plus", "big5"):
        decoder = codecs.getincrementaldecoder(codec)()
        assert "".join(decoder.decode(p) for p in pieces) + decoder.decode(b"", True) == text


@pytest.mark.parametrize("codec", ["big5plus", "big5"])
def test_lead_byte_left_at_the_end_is_incomplete(codec):
    decoder = codecs.getincrementaldecoder(codec)()
    assert decoder.decode(b"a\xa4") == "a"
    with pytest.raises(UnicodeDecodeError) as caught:
        decoder.decode(b"", final=True)
    assert (caught.value.start, caught.value.end, caught.value.reason) == \
        (0, 1, "incomplete multibyte sequence")


def test_decoder_state_and_reset():
    decoder = codecs.getincrementaldecoder("big5plus")()
    assert decoder.decode(b"\xa4") == ""
    state = decoder.getstate()
    assert state[0] == b"\xa4"
    assert decoder.decode(b"\xa4") == "中"
    decoder.setstate(state)
    assert decoder.decode(b"\xe5") == "文"
    decoder.decode(b"\xa4")
    decoder.reset()
    assert decoder.decode(b"a", final=True) == "a"


@pytest.mark.parametrize("chunk_size", [1, 2, 3, 7, 8192])
def test_text_io_wrapper_reads_with_any_chunk(sample_bytes, chunk_size):
    stream = io.TextIOWrapper(io.BytesIO(sample_bytes), encoding="big5plus", errors="replace")
    stream._CHUNK_SIZE = chunk_size
    assert stream.read() == sample_bytes.decode("big5plus", "replace")


def test_text_io_wrapper_tell_and_seek(sample_bytes):
    stream = io.TextIOWrapper(io.BytesIO(sample_bytes), encoding="big5plus", errors="replace")
    stream._CHUNK_SIZE = 3
    first = stream.readline()
    at = stream.tell()
    rest = stream.read()
    stream.seek(at)
    assert stream.read() == rest
    assert first + rest == sample_bytes.decode("big5plus", "replace")


@pytest.mark.parametrize("name", ["big5plus", "big5-plus", "big5_plus", "BIG5PLUS", "Big5-Plus"])
def test_open_writes_and_reads_a_file(tmp_path, name):
    path = tmp_path / "text.txt"
    text = "台灣\n臺北市 Taipei\n"
    with open(path, "w", encoding=name) as f:
        for line in text.splitlines(keepends=True):
            f.write(line)
    assert path.read_bytes() == text.encode("big5")
    with open(path, encoding=name) as f:
        assert f.read() == text


def test_open_strict_raises_for_a_non_identical_character(tmp_path):
    with open(tmp_path / "t.txt", "w", encoding="big5plus") as f:
        with pytest.raises(UnicodeEncodeError):
            f.write("한")
            f.flush()


@pytest.mark.parametrize("seed", SEEDS)
def test_stream_reader_and_writer(sample_bytes, seed):
    out = io.BytesIO()
    writer = codecs.getwriter("big5plus")(out, "replace")
    for piece in cuts(SAMPLE, seed):
        writer.write(piece)
    assert out.getvalue() == sample_bytes

    reader = codecs.getreader("big5plus")(io.BytesIO(sample_bytes), "replace")
    rng = random.Random(seed)
    text = ""
    while True:
        piece = reader.read(rng.choice([1, 2, 3, 10]))
        if not piece:
            break
        text += piece
    assert text == sample_bytes.decode("big5plus", "replace")


@pytest.mark.parametrize("codec", ["big5plus", "big5"])
@pytest.mark.parametrize("size", [-1, 1, 2, 100])
def test_stream_reader_at_the_end_of_a_cut_character(codec, size):
    reader = codecs.getreader(codec)(io.BytesIO(b"a\xa4\xa4b\xa4"))
    text = ""
    with pytest.raises(UnicodeDecodeError) as caught:
        while True:
            piece = reader.read(size)
            if not piece:
                break
            text += piece
    assert caught.value.reason == "incomplete multibyte sequence"
    assert text == "a中b"[:len(text)]
    replacing = codecs.getreader(codec)(io.BytesIO(b"a\xa4\xa4b\xa4"), "replace")
    assert replacing.read() == "a中b\ufffd"


def test_stream_reader_reads_lines(sample_bytes):
    reader = codecs.getreader("big5plus")(io.BytesIO(sample_bytes), "replace")
    assert reader.readlines() == \
        sample_bytes.decode("big5plus", "replace").splitlines(keepends=True)


def test_codec_info():
    info = codecs.lookup("big5-plus")
    assert info.name == "big5plus"
    assert codecs.lookup("big5_plus").name == "big5plus"
    with pytest.raises(LookupError):
        codecs.lookup("big5plusplus")


@pytest.mark.parametrize("pieces", [["中\ud83d", "\ude00文"], ["\ud83d", "", "\ude00"], ["한", "中"]])
@pytest.mark.parametrize("errors", ["backslashreplace", "replace", "surrogatepass"])
def test_encoder_takes_each_piece_alone_as_big5(pieces, errors):
    def outcome(codec):
        try:
            return b"".join(codecs.iterencode(pieces, codec, errors))
        except UnicodeEncodeError as e:
            return (e.start, e.end, e.reason)
    assert outcome("big5plus") == outcome("big5")


def test_codecs_open(tmp_path):
    path = tmp_path / "t.txt"
    with codecs.open(path, "w", encoding="big5plus") as f:
        f.write("台灣\n")
        f.writelines(["臺北", "市\n"])
    assert path.read_bytes() == "台灣\n臺北市\n".encode("big5")
    with codecs.open(path, encoding="big5-plus") as f:
        assert f.readlines() == ["台灣\n", "臺北市\n"]
