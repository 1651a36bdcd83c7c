"""big5plus.bulk: each file converted as big5pconv converts it, byte for byte
and with the same problem characters at the same offsets, and the bulk run
on a local Dask cluster of two worker processes."""

import itertools
import os
import re
import subprocess
import time

import pytest

from big5plus import bulk

BIG5PCONV = os.environ.get("BIG5PCONV", "big5pconv")


@pytest.fixture(scope="module")
def dask():
    """Dask's distributed, which the Pythons of the wheel's tests may lack;
    CTest's run on the system's Python must have it."""
    try:
        import distributed  # noqa: F401
    except ImportError:
        if os.environ.get("BIG5PLUS_BULK_NEEDS_DASK"):
            raise
        pytest.skip("no dask.distributed in this Python")
# The locale both read without -f; its charset is UTF-8.
os.environ["LC_ALL"] = "C.UTF-8"

# Non-identical characters (é, Hangul, €, beyond the BMP, U+FFFE), identical
# ones, a placeholder ideograph, ß (transliterated), U+FEFF inside the text.
TEXT = "café 中文 한국어 € \U0001F600 \u9fa6 ß \ufeff\ufffe 台灣\nend\n"
# Maximal subparts of every kind: a byte no character starts with, a
# sequence cut short, surrogates, overlong forms, beyond U+10FFFF, five bytes.
UTF8_ILLEGAL = b"\xff\xe4\xb8b\xed\xa0\x80\xc0\xaf\xe0\x80\xf4\x90\x80\x80\xf8\x88\x80\x80\x80" \
    b"\xf0\x9f\x98z\x80"
UCS2_ILLEGAL = b"\xd8\x3d\xde\x00\x00a\xff\xfe\xdc\x00\xff\xff"
BIG5_ILLEGAL = b"a\x80b\xa4\x30c\xa3\xe1\xa4\xa4\xfe\x40\xff z\xa4\n\xa4\xa4"

# A placeholder ideograph and U+FEFF, which stop no conversion, and no
# non-identical character.
ALL_IDENTICAL = "中文 \u9fa6 \ufeff台灣\n"

# (name, bytes, -f, -t); -f None reads the locale's charset with its marks.
# The sources toward BIG5+ hold non-identical characters, but for those
# named so.
SOURCES = [
    ("utf8", TEXT.encode() + UTF8_ILLEGAL + TEXT.encode(), "UTF-8", None),
    # Past big5pconv's first chunk of 64 KiB, a character and illegal input across its end.
    ("utf8 over chunks", b"a" * 65534 + "中é".encode() + UTF8_ILLEGAL + b"b" * 65530 +
     UTF8_ILLEGAL, "UTF-8", None),
    ("utf8 marked, locale", b"\xef\xbb\xbf" + TEXT.encode() + UTF8_ILLEGAL, None, None),
    ("utf8 unmarked, locale", UTF8_ILLEGAL + TEXT.encode(), None, None),
    ("utf16be marked, locale", b"\xfe\xff" + TEXT.encode("utf-16-be") + UCS2_ILLEGAL, None, None),
    ("utf16le marked, locale",
     b"\xff\xfe" + TEXT.encode("utf-16-le") + b"\x3d\xd8\xe9\x00\x00\xdc", None, None),
    ("utf16le", b"\xff\xfe" + TEXT.encode("utf-16-le"), "utf-16le", None),
    ("ucs2", TEXT.encode("utf-16-be", "surrogatepass") + UCS2_ILLEGAL, "UCS-2BE", None),
    ("utf8 all identical", ALL_IDENTICAL.encode() + UTF8_ILLEGAL, "UTF-8", None),
    ("ucs2 all identical", ALL_IDENTICAL.encode("utf-16-be") + UCS2_ILLEGAL, "UCS-2BE", None),
    ("utf16le all identical, locale",
     b"\xff\xfe" + ALL_IDENTICAL.encode("utf-16-le") + b"\x00\xdc", None, None),
    ("big5 to utf8", BIG5_ILLEGAL + "中文台灣".encode("big5"), "BIG5+", "UTF-8"),
    ("big5 to ucs2", BIG5_ILLEGAL, "BIG5PLUS", "UCS-2BE"),
    ("big5 to utf16le", "中文\n".encode("big5") + BIG5_ILLEGAL, "big5-plus", "UTF-16LE"),
]
HANDLINGS = list(itertools.product(bulk.MISSING_CHOICES, ("discard", "replace", "hex")))


def holds_non_identical_characters(name, to_code):
    return to_code is None and "all identical" not in name


def options(from_code, to_code, missing="replace", illegal="stop"):
    return ([f"-f{from_code}"] if from_code else []) + ([f"-t{to_code}"] if to_code else []) + \
        [f"--missing={missing}", f"--illegal={illegal}"]


def big5pconv(data, tmp_path, *arguments):
    """big5pconv's run on data: (exit status, output, report lines, stderr)."""
    report = tmp_path / "report.txt"
    run = subprocess.run([BIG5PCONV, f"--report={report}", *arguments], input=data,
                         capture_output=True, timeout=30)
    # A run that fails leaves no report.
    return (run.returncode, run.stdout, report.read_text() if report.exists() else "",
            run.stderr.decode())


def kind_of_line(line):
    """The kind of problem character of a line of big5pconv --report."""
    if ": U+FEFF " in line:
        return "mark_dropped"
    written = line.rsplit(": ", 1)[1]
    words = [("replaced by", "replaced"), ("dropped", "dropped"), ("escaped as", "escaped"),
             ("transliterated", "transliterated"), ("written as the placeholder", "placeholder")]
    kind = next(k for prefix, k in words if written.startswith(prefix))
    return "illegal_" + kind if ": illegal bytes " in line else kind


def problems_of(report_text):
    """The counts and first offsets of each kind in a report of big5pconv."""
    counts, first = {}, {}
    for line in report_text.splitlines():
        match = re.match(r"-:\d+:\d+: byte (\d+): ", line)
        if not match:
            continue
        kind = kind_of_line(line)
        counts[kind] = counts.get(kind, 0) + 1
        offsets = first.setdefault(kind, [])
        if len(offsets) < bulk.FIRST_POSITIONS:
            offsets.append(int(match.group(1)))
    return {"counts": counts, "first": first}


@pytest.mark.parametrize("missing, illegal", HANDLINGS)
@pytest.mark.parametrize("name, data, from_code, to_code", SOURCES, ids=[s[0] for s in SOURCES])
def test_file_converted_as_big5pconv_converts_it(tmp_path, name, data, from_code, to_code,
                                                  missing, illegal):
    status, expected, report, stderr = big5pconv(
        data, tmp_path, *options(from_code, to_code, missing, illegal))
    conversion = bulk.choices(from_code, to_code, missing, illegal)
    if missing == "stop" and holds_non_identical_characters(name, to_code):
        assert status == 1
        with pytest.raises(bulk.FileFailure) as failure:
            bulk.convert_bytes(data, conversion)
        assert stderr == f"big5pconv: {failure.value}\n"
        return
    assert status == 0, stderr
    output, problems = bulk.convert_bytes(data, conversion)
    assert output == expected
    assert problems == problems_of(report)
    assert problems["counts"], "every source holds problem characters"


# Files big5pconv stops at, and the position it stops at (None: the file
# ends inside a character): its message is the file's reason.
STOPPING = [
    ("illegal utf8", b"ab\xe4\xb8c", "UTF-8", None, "replace", "stop", 2),
    ("illegal after a mark", b"\xef\xbb\xbfab\xff", None, None, "replace", "stop", 5),
    ("utf8 cut short", "中文".encode() + b"\xe4\xb8", "UTF-8", None, "replace", "hex", None),
    ("illegal ucs2", b"\x00a\xdc\x00", "UCS-2BE", None, "replace", "stop", 2),
    ("odd ucs2", b"\x00a\x00", "UCS-2BE", None, "hex", "discard", None),
    ("odd utf16 after a mark", b"\xff\xfea\x00b", None, None, "replace", "replace", None),
    ("illegal big5", b"ab\xa4\x30", "BIG5+", "UTF-8", "replace", "stop", 2),
    ("big5 cut short", b"ab\xa4", "BIG5+", "UCS-2BE", "replace", "hex", None),
    # --missing=stop: at the first non-identical character, or the first problem.
    ("non-id utf8 first", "é中文".encode(), "UTF-8", None, "stop", "stop", 0),
    ("non-id utf8 within", "中é文".encode(), "UTF-8", None, "stop", "hex", 3),
    ("non-id utf8 last", "中文\U0001F600".encode(), "UTF-8", None, "stop", "replace", 6),
    ("non-id utf8 after a mark", "\ufeff\u9fa6\ufeff€".encode(), None, None, "stop", "stop", 9),
    ("non-id ucs2 first", "é中".encode("utf-16-be"), "UCS-2BE", None, "stop", "stop", 0),
    ("non-id ucs2 within", "中é\ufeff文".encode("utf-16-be"), "UCS-2BE", None, "stop", "hex", 2),
    ("non-id ucs2 last", "中文\ufffd".encode("utf-16-be"), "UCS-2BE", None, "stop", "stop", 4),
    ("non-id utf16le after a mark", b"\xff\xfe" + "中\U0001F600".encode("utf-16-le"), None,
     None, "stop", "stop", 4),
    ("non-id utf16be after a mark", b"\xfe\xff" + "€".encode("utf-16-be"), None, None, "stop",
     "stop", 2),
    ("non-id utf16le first", "é".encode("utf-16-le"), "UTF-16LE", None, "stop", "stop", 0),
    ("non-id after illegal dropped", b"a\xffb" + "é".encode(), "UTF-8", None, "stop", "discard",
     3),
    ("illegal before non-id", b"a\xff" + "é".encode(), "UTF-8", None, "stop", "stop", 1),
    ("non-id before illegal", "aé".encode() + b"\xff", "UTF-8", None, "stop", "stop", 1),
    ("non-id before a cut", "aé".encode() + b"\xe4", "UTF-8", None, "stop", "hex", 1),
    ("non-id before illegal ucs2", "aé".encode("utf-16-be") + b"\xdc\x00", "UCS-2BE", None,
     "stop", "stop", 2),
    ("cut before all identical", "中\u9fa6".encode() + b"\xe4", "UTF-8", None, "stop", "hex",
     None),
]


@pytest.mark.parametrize("name, data, from_code, to_code, missing, illegal, position", STOPPING,
                         ids=[s[0] for s in STOPPING])
def test_file_fails_where_big5pconv_stops(tmp_path, name, data, from_code, to_code, missing,
                                         illegal, position):
    """Both stop with the same message and leave an existing output as it was."""
    reason = bulk.INCOMPLETE_MESSAGE if position is None else \
        f"illegal input sequence at position {position}"
    source = tmp_path / "in.txt"
    source.write_bytes(data)
    outputs = {"big5pconv": tmp_path / "big5pconv.out", "bulk": tmp_path / "bulk.out"}
    for output in outputs.values():
        output.write_bytes(b"old")
    run = subprocess.run([BIG5PCONV, *options(from_code, to_code, missing, illegal),
                          f"-o{outputs['big5pconv']}", source], capture_output=True, timeout=30)
    assert (run.returncode, run.stderr.decode()) == (1, f"big5pconv: {reason}\n")
    entry = bulk.convert_file(str(source), str(outputs["bulk"]),
                              bulk.choices(from_code, to_code, missing, illegal))
    assert (entry["converted"], entry["reason"]) == (False, reason)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(["in.txt", *(
        p.name for p in outputs.values())])
    assert [p.read_bytes() for p in outputs.values()] == [b"old", b"old"]


@pytest.mark.parametrize("from_code, to_code, words", [
    ("GB18030", None, "convert other encodings with big5pconv"),
    ("UTF-8", "UCS-2BE", "exactly one side must be BIG5+"),
    ("UTF-8", "UTF-16", "convert other encodings with big5pconv"),
    ("BIG5+", None, "exactly one side must be BIG5+"),
    ("BIG5+", "UTF-32", "convert other encodings with big5pconv"),
])
def test_encodings_it_does_not_convert_are_refused(from_code, to_code, words):
    with pytest.raises(bulk.ChoiceError, match=words):
        bulk.choices(from_code, to_code)


def test_locale_charset_other_than_utf8_is_refused(monkeypatch):
    monkeypatch.setattr(bulk, "locale_charset", lambda: "BIG5")
    with pytest.raises(bulk.ChoiceError, match="name the input's encoding with -f"):
        bulk.choices()
    assert bulk.choices("UTF-8").from_code == "UTF-8"


# The tree of the bulk run: good files, files big5pconv stops at, one with
# non-identical characters, and one that cannot be opened (a link to
# nothing, which root cannot open either); the fixture adds real text.
GOOD = "中文台灣\n" * 200
TREE = {
    "a/good.txt": GOOD.encode(),
    "a/b/non_identical.txt": (GOOD + TEXT).encode(),
    "a/b/illegal.txt": GOOD.encode() + UTF8_ILLEGAL,
    "a/b/c/cut.txt": GOOD.encode() + b"\xe4",
    "a/unreadable.txt": None,
    "a/marked.txt": b"\xfe\xff" + GOOD.encode("utf-16-be"),
    "a/empty.txt": b"",
}


def worker_processes():
    """The processes of Dask's nannies and workers below this one, leaving
    out multiprocessing's resource tracker, which stays for the process."""
    import psutil  # a dependency of distributed
    return [p.cmdline() for p in psutil.Process().children(recursive=True)
            if p.is_running() and p.status() != psutil.STATUS_ZOMBIE
            and "multiprocessing.resource_tracker" not in " ".join(p.cmdline())]


@pytest.fixture
def files(real_text):
    """TREE and the real text, as UTF-8 and as marked UTF-16LE."""
    return dict(TREE, **{"a/real/utf8.txt": real_text.encode(),
                         "a/real/utf16le.txt": b"\xff\xfe" + real_text.encode("utf-16-le")})


@pytest.fixture
def tree(tmp_path, files):
    source = tmp_path / "in"
    for relative, data in files.items():
        path = source / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        if data is None:
            path.symlink_to("nowhere")
        else:
            path.write_bytes(data)
    return source


@pytest.mark.parametrize("missing, illegal", [("replace", "stop"), ("hex", "replace"),
                                              ("stop", "hex")])
def test_bulk_run_on_two_workers_writes_what_big5pconv_writes(dask, tmp_path, tree, files,
                                                              missing, illegal):
    outdir = tmp_path / "out"
    start = time.monotonic()
    report = bulk.convert([str(tree / "a")], str(outdir), missing=missing, illegal=illegal,
                          workers=2, batch_size=2)
    assert time.monotonic() - start < 60
    assert worker_processes() == []
    assert len(report.workers) == 2
    assert {e["worker"] for e in report.files if "worker" in e} <= set(report.workers)

    entries = {os.path.relpath(e["input"], tree / "a"): e for e in report.files}
    assert sorted(entries) == sorted(os.path.relpath(r, "a") for r in files)
    failed = set()
    for relative in files:
        entry = entries[os.path.relpath(relative, "a")]
        target = outdir / os.path.relpath(relative, "a")
        run = subprocess.run([BIG5PCONV, *options(None, None, missing, illegal),
                              f"--report={tmp_path / 'report.txt'}", tree / relative],
                             capture_output=True, timeout=30)
        if run.returncode != 0:
            failed.add(relative)
            assert not entry["converted"] and entry["reason"]
            assert entry["reason"] in run.stderr.decode()
            assert not target.exists()
            continue
        assert entry["converted"], entry["reason"]
        assert target.read_bytes() == run.stdout, relative
        report_text = (tmp_path / "report.txt").read_text().replace(f"{tree / relative}:", "-:")
        assert {"counts": entry["counts"], "first": entry["first"]} == problems_of(report_text)
    non_id = {"a/b/non_identical.txt", "a/real/utf8.txt", "a/real/utf16le.txt"}
    assert failed == {"a/b/c/cut.txt", "a/unreadable.txt"} | (
        {"a/b/illegal.txt"} if illegal == "stop" else set()) | (
        non_id if missing == "stop" else set())
    assert {e["input"] for e in report.failed} == {str(tree / r) for r in failed}
    assert report.totals["files"] == len(files)
    assert report.totals["failed"] == len(failed)
    assert report.totals["counts"] == {
        kind: sum(e["counts"].get(kind, 0) for e in report.files)
        for kind in bulk.KINDS if any(e["counts"].get(kind) for e in report.files)}
    # Nothing else in the output folder: no partial or temporary files.
    written = {str(p.relative_to(outdir)) for p in outdir.rglob("*") if p.is_file()}
    assert written == {os.path.relpath(r, "a") for r in files if r not in failed}
    if missing != "stop":
        assert entries["real/utf8.txt"]["counts"], "the real text has non-identical characters"


@pytest.mark.parametrize("cluster", ["local", "running"])
def test_command_line_exit_status_and_report(dask, request, tmp_path, tree, cluster):
    import json
    import sys

    where = ["--workers", "2"] if cluster == "local" else \
        ["--scheduler", request.getfixturevalue("client").scheduler.address]
    outdir, report = tmp_path / "out", tmp_path / "report.json"
    run = subprocess.run([sys.executable, "-m", "big5plus.bulk", "-c", "--illegal=stop",
                          *where, "--sync", f"--report={report}", "-o", outdir,
                          str(tree / "a" / "*.txt"), str(tree / "a" / "b")],
                         capture_output=True, timeout=90)
    assert run.returncode == 1, run.stderr.decode()
    merged = json.loads(report.read_text())
    by_output = {os.path.relpath(e["output"], outdir): e for e in merged["files"]}
    assert by_output["illegal.txt"]["reason"] == \
        f"illegal input sequence at position {len(GOOD.encode())}"
    non_id = bulk.convert_bytes(TREE["a/b/non_identical.txt"], bulk.choices(None, None, "discard"))
    assert (outdir / "non_identical.txt").read_bytes() == non_id[0]
    assert {"counts": by_output["non_identical.txt"]["counts"],
            "first": by_output["non_identical.txt"]["first"]} == non_id[1]
    assert by_output["unreadable.txt"]["reason"].startswith("cannot open input file")
    assert (outdir / "good.txt").read_bytes() == GOOD.encode("big5")
    assert "no file matches" not in run.stderr.decode()
    assert b"converted" in run.stderr
    # The summary counts what big5pconv -v counts over the files converted.
    converted = [e["input"] for e in merged["files"] if e["converted"]]
    verbose = subprocess.run([BIG5PCONV, "-c", "--illegal=stop", "-v", *converted],
                             capture_output=True, timeout=30)
    assert verbose.returncode == 0, verbose.stderr.decode()
    counted = [line for line in run.stderr.decode().splitlines()[1:]
               if not line.startswith(f"bulk: {tree}")]
    assert counted == [line.replace("big5pconv:", "bulk:", 1)
                       for line in verbose.stderr.decode().splitlines()]
    assert len(counted) > 2, "the files converted have problem characters of several kinds"


def test_inputs_expand_to_paths_below_the_output_folder(tmp_path, monkeypatch):
    for relative in ["t/a.txt", "t/s/b.txt", "t/s/u/c.txt", "one.txt", "m/x.txt"]:
        (tmp_path / relative).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / relative).write_text("x")
    os.mkfifo(tmp_path / "t/s/fifo")
    monkeypatch.chdir(tmp_path)
    jobs, places = bulk._plan(["t", "t/s/*", "one.txt", "nothing*.txt", "m/x.txt", "t/a.txt"],
                              "out")
    out = str(tmp_path / "out")
    assert jobs == [(str(tmp_path / source), os.path.join(out, target)) for source, target in [
        ("t/a.txt", "a.txt"), ("t/s/b.txt", "s/b.txt"), ("t/s/u/c.txt", "s/u/c.txt"),
        ("t/s/b.txt", "b.txt"), ("t/s/u/c.txt", "u/c.txt"),  # t/s/*: below t/s
        ("one.txt", "one.txt"), ("m/x.txt", "x.txt")]]
    failed = [(p["input"], p["reason"]) for p in places if not isinstance(p, int)]
    assert failed == [("t/s/fifo", "not a regular file"), ("t/s/fifo", "not a regular file"),
                      ("nothing*.txt", "no file matches"),
                      ("t/a.txt", "another input has the same output")]


@pytest.mark.parametrize("arguments, missing, illegal", [
    (["-c"], "discard", "discard"),
    (["-c", "--missing=hex"], "hex", "discard"),
    (["--missing=hex", "-c"], "discard", "discard"),
    (["--illegal=replace", "-c", "--illegal=hex"], "discard", "hex"),
    (["-c", "--missing=stop"], "stop", "discard"),
    (["--missing=stop", "-c"], "discard", "discard"),
    ([], "replace", "stop"),
])
def test_later_options_override_either_half_of_c(arguments, missing, illegal):
    _, args = bulk._arguments([*arguments, "-o", "out", "in"])
    assert (args.missing, args.illegal) == (missing, illegal)


def test_command_line_refuses_what_it_does_not_convert(tmp_path):
    import sys

    run = subprocess.run([sys.executable, "-m", "big5plus.bulk", "-f", "GB18030", "-o",
                          tmp_path / "out", tmp_path], capture_output=True, timeout=30)
    assert run.returncode == 2
    assert b"convert other encodings with big5pconv" in run.stderr


class FailingOnce:
    """Choices whose first use, on any worker, raises: a batch's transient
    failure. The mark file, made at once or not at all, says it happened."""

    def __init__(self, choices, mark):
        self.choices, self.mark = choices, mark

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        try:
            os.close(os.open(self.mark, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
        except FileExistsError:
            return getattr(self.choices, name)
        raise RuntimeError("a transient failure")


@pytest.fixture(scope="module")
def client(dask):
    from distributed import Client

    cluster = bulk.local_cluster(2)
    with Client(cluster) as running:
        running.wait_for_workers(2)
        yield running
    cluster.close()
    assert worker_processes() == []


@pytest.mark.parametrize("retries", [0, 1])
def test_failed_batch_retried_or_its_files_failed_while_the_rest_go_on(tmp_path, client, retries):
    files = [tmp_path / f"{n}.txt" for n in range(6)]
    for path in files:
        path.write_text(GOOD)
    jobs = [(str(path), str(tmp_path / "out" / path.name)) for path in files]
    conversion = FailingOnce(bulk.choices("UTF-8"), str(tmp_path / "failed"))
    entries = bulk.run_jobs(client, jobs, conversion, batch_size=2, retries=retries)
    assert (tmp_path / "failed").exists()
    failed = [e for e in entries if not e["converted"]]
    assert len(failed) == (2 if retries == 0 else 0)
    assert all("a transient failure" in e["reason"] for e in failed)
    for entry in entries:
        if entry["converted"]:
            assert (tmp_path / "out" / os.path.basename(entry["input"])).read_bytes() == \
                GOOD.encode("big5")


@pytest.mark.parametrize("terminal, drawn", [(True, True), (False, False)])
def test_progress_bar_drawn_in_a_terminal(dask, tmp_path, tree, terminal, drawn):
    import shlex
    import sys

    command = [sys.executable, "-m", "big5plus.bulk", "--workers", "2", "-o",
               str(tmp_path / "out"), str(tree / "a" / "good.txt")]
    if terminal:  # script(1) runs it on a pseudo-terminal
        command = ["script", "-qec", shlex.join(command), "/dev/null"]
    run = subprocess.run(command, capture_output=True, timeout=90)
    assert run.returncode == 0, run.stderr.decode()
    assert (b"100% Completed" in run.stdout) == drawn
