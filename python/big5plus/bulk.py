"""Bulk conversion of many files to and from BIG5+ on Dask (dask.distributed).

Every input file is converted on its own, with big5pconv's choices (-f, -t,
--missing, --illegal, -c) and its bytes, into an output folder that keeps the
inputs' folder structure. Each output appears whole or not at all; a file
that fails is reported with its reason and the others go on. The result is
one merged report: per file the counts of each kind of problem character
and the byte offsets of the first ten of each kind (as big5pconv --report
gives them), and the totals.

    from big5plus import bulk
    report = bulk.convert(["texts/", "more/*.txt"], "out", from_code="UTF-8")
    report.failed, report.totals

    python3 -m big5plus.bulk [-f ENC] [-t ENC] [--missing=HOW] [--illegal=HOW]
        [-c] [--workers N | --scheduler ADDRESS] [--report FILE] -o OUTDIR INPUT...

The encodings are those the BIG5+ modules read and write themselves, BIG5+,
UTF-8 and UCS-2BE, and UTF-16BE and UTF-16LE, which modules read toward
BIG5+ and iconv(3) writes from it for big5pconv; exactly one side is BIG5+. Without -f a file is
read in the locale's charset, which must be UTF-8 (the C locale reads UTF-8),
and a leading byte-order mark names its encoding as it does for big5pconv.

The conversions run on a LocalCluster of worker processes, or on the
cluster of a running scheduler, whose workers need only the package and must
see the inputs and the output folder at the same paths. A worker holds a
whole file and its output in memory, where big5pconv streams: files of
gigabytes are for big5pconv.
"""

import argparse
import codecs
import dataclasses
import glob
import locale
import os
import re
import sys
import tempfile
import threading
import time

import big5plus
from big5plus import _big5plus

__all__ = ["Choices", "BulkReport", "ChoiceError", "choices", "convert", "convert_bytes",
           "convert_file"]

KINDS = ("replaced", "dropped", "escaped", "transliterated", "placeholder", "mark_dropped",
         "illegal_dropped", "illegal_replaced", "illegal_escaped")
# big5pconv -v's words for each kind.
KIND_WORDS = {
    "replaced": 'replaced by "?"',
    "dropped": "dropped",
    "escaped": "escaped as NI--XX",
    "transliterated": "transliterated",
    "placeholder": "written as the placeholder F9FE",
    "mark_dropped": "byte-order marks (U+FEFF) dropped",
    "illegal_dropped": "illegal sequences dropped",
    "illegal_replaced": 'illegal sequences replaced by "?"',
    "illegal_escaped": "illegal sequences escaped as IL--XX",
}
# The kinds of the characters the output lacks, which -v counts together.
MISSING_KINDS = ("replaced", "dropped", "escaped", "transliterated")
FIRST_POSITIONS = 10

MISSING_CHOICES = ("replace", "stop", "discard", "hex", "translit")
ILLEGAL_CHOICES = ("stop", "discard", "replace", "hex")

BIG5PLUS = "BIG5+"
# The names big5pconv gives the encodings supported here, and Python's codec
# for the Unicode ones. UCS-2BE is decoded unit by unit below, not by Python.
_ENCODING_NAMES = {
    "BIG5+": BIG5PLUS, "BIG5PLUS": BIG5PLUS, "BIG5-PLUS": BIG5PLUS,
    "UTF-8": "UTF-8", "UTF8": "UTF-8",
    "UCS-2BE": "UCS-2BE",
    "UTF-16BE": "UTF-16BE", "UTF-16LE": "UTF-16LE",
}
_PYTHON_CODECS = {"UTF-8": "utf-8", "UCS-2BE": "utf-16-be", "UTF-16BE": "utf-16-be",
                  "UTF-16LE": "utf-16-le"}
# A byte-order mark starting a file read without -f, and the encoding it names.
_BYTE_ORDER_MARKS = ((codecs.BOM_UTF8, "UTF-8"), (codecs.BOM_UTF16_BE, "UTF-16BE"),
                     (codecs.BOM_UTF16_LE, "UTF-16LE"))

ILLEGAL_MESSAGE = "illegal input sequence at position {}"
INCOMPLETE_MESSAGE = "incomplete character or shift sequence at end of buffer"

PLACEHOLDERS = re.compile("[\u9fa6-\u9fff]")
PLACEHOLDER_BYTES = b"\xf9\xfe"
BYTE_ORDER_MARK = "\ufeff"
MARKS = re.compile(BYTE_ORDER_MARK)
# What UCS-2BE does not carry: surrogates (paired or not), U+FFFE, U+FFFF.
_UCS2_ILLEGAL = re.compile("[\ud800-\udfff\ufffe\uffff\U00010000-\U0010ffff]")
# What UTF-16 does not carry: lone surrogates, U+FFFE, U+FFFF.
_UTF16_ILLEGAL = re.compile("[\ud800-\udfff\ufffe\uffff]")


class ChoiceError(ValueError):
    """A choice big5pconv has but the bulk converter does not, or a wrong one."""


class FileFailure(Exception):
    """A file that cannot be converted; its reason in big5pconv's words."""


class _MissingStop(Exception):
    """--missing=stop met a character BIG5+ lacks, at index of its text."""

    def __init__(self, index):
        super().__init__(index)
        self.index = index


@dataclasses.dataclass(frozen=True)
class Choices:
    from_code: str  # a name of _ENCODING_NAMES' values
    to_code: str
    missing: str
    illegal: str
    byte_order_marks: bool  # without -f: a leading mark names the file's encoding


def _canonical_encoding(name, option):
    canonical = _ENCODING_NAMES.get(name.upper())
    if canonical is None:
        raise ChoiceError(
            f"{option} {name!r}: the bulk converter converts only between BIG5+ and "
            f"{', '.join(n for n in _PYTHON_CODECS)}; convert other encodings with big5pconv")
    return canonical


def locale_charset():
    """The charset of the locale (LC_ALL, LC_CTYPE, LANG), as big5pconv reads it."""
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, "")
        return locale.nl_langinfo(locale.CODESET)
    except locale.Error:
        return "ANSI_X3.4-1968"
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)


def choices(from_code=None, to_code=None, missing="replace", illegal="stop"):
    """The Choices of a conversion, checked, with big5pconv's defaults: -f the
    locale's charset with byte-order marks honoured, -t BIG5+."""
    byte_order_marks = not from_code
    if byte_order_marks:
        charset = locale_charset()
        # The C and POSIX locales read UTF-8, as big5pconv does.
        if charset.upper() not in ("UTF-8", "ANSI_X3.4-1968"):
            raise ChoiceError(f"the locale's charset {charset!r} is not UTF-8: name the "
                              "input's encoding with -f")
        from_code = "UTF-8"
    source = _canonical_encoding(from_code, "-f")
    target = _canonical_encoding(to_code or BIG5PLUS, "-t")
    if (source == BIG5PLUS) == (target == BIG5PLUS):
        raise ChoiceError(f"conversion from {source!r} to {target!r} is not supported: "
                          "exactly one side must be BIG5+")
    if missing not in MISSING_CHOICES:
        raise ChoiceError(f"--missing {missing!r}: choose one of {', '.join(MISSING_CHOICES)}")
    if illegal not in ILLEGAL_CHOICES:
        raise ChoiceError(f"--illegal {illegal!r}: choose one of {', '.join(ILLEGAL_CHOICES)}")
    return Choices(source, target, missing, illegal, byte_order_marks)


class _FileReport:
    """The problem characters of one file: counts and first offsets."""

    def __init__(self):
        self.counts = dict.fromkeys(KINDS, 0)
        self.first = {kind: [] for kind in KINDS}

    def add(self, kind, offset):
        self.counts[kind] += 1
        if len(self.first[kind]) < FIRST_POSITIONS:
            self.first[kind].append(offset)

    def as_dict(self):
        return {"counts": {k: n for k, n in self.counts.items() if n},
                "first": {k: v for k, v in self.first.items() if v}}


def _kind_of_written(written, illegal):
    """What was written for a problem character, as big5pconv's report
    names it: nothing, "?", an escape, or other text."""
    prefix = "illegal_" if illegal else ""
    if written == b"":
        return prefix + "dropped"
    if written == b"?":
        return prefix + "replaced"
    if written.startswith(b"IL--" if illegal else b"NI--"):
        return prefix + "escaped"
    return "illegal_replaced" if illegal else "transliterated"


def _hex_escapes(prefix, data):
    return "".join(f"{prefix}{b:02X}" for b in data).encode("ascii")


def _written_for_illegal(unit, illegal):
    if illegal == "discard":
        return b""
    if illegal == "replace":
        return b"?"
    return _hex_escapes("IL--", unit)


# --- Unicode to BIG5+ -------------------------------------------------------

# The codec's error handler writes what the module writes for a character
# BIG5+ lacks and keeps its index: the state of one encoding, one a thread,
# as Dask may run several conversions at once.
_encoding = threading.local()


def _write_unencodable(error):
    if not isinstance(error, UnicodeEncodeError):
        raise error
    pieces = []
    for i in range(error.start, error.end):
        char = error.object[i]
        if char != BYTE_ORDER_MARK:  # the modules drop it, uncounted
            if _encoding.encoder.missing == "stop":
                raise _MissingStop(i)
            _encoding.unencodable.append(i)
            pieces.append(_encoding.encoder.character(char))
    return b"".join(pieces), error.end


_WRITING_HANDLER = "big5plus.bulk-missing"
codecs.register_error(_WRITING_HANDLER, _write_unencodable)


class _Segment:
    """A stretch of the input: text (str) the module converts, or one
    illegal unit (bytes), at its byte offset in the input as given."""

    __slots__ = ("text", "unit", "offset")

    def __init__(self, offset, text=None, unit=None):
        self.offset, self.text, self.unit = offset, text, unit


# The illegal stretches a UTF-8 decoding met, gathered by its error handler.
_undecodable = threading.local()


def _record_undecodable(error):
    if isinstance(error, UnicodeDecodeError):
        _undecodable.at.append((error.start, error.end, error.reason))
        return "", error.end
    raise error


_UTF8_HANDLER = "big5plus.bulk-utf8"
codecs.register_error(_UTF8_HANDLER, _record_undecodable)


def _utf8_segments(data, base):
    """UTF-8: the module's illegal units are the maximal subparts, which
    Python's decoder reports one by one."""
    _undecodable.at = illegal = []
    text = codecs.decode(data, "utf-8", _UTF8_HANDLER)
    if not illegal:
        return [_Segment(base, text=text)]
    segments, start = [], 0
    for first, end, reason in illegal:
        if first > start:
            segments.append(_Segment(base + start, text=codecs.decode(data[start:first], "utf-8")))
        if end == len(data) and reason == "unexpected end of data":
            segments.append(_Segment(base + first, unit=None))  # cut short: incomplete
            break
        segments.append(_Segment(base + first, unit=bytes(data[first:end])))
        start = end
    else:
        if start < len(data):
            segments.append(_Segment(base + start, text=codecs.decode(data[start:], "utf-8")))
    return segments


def _two_byte_segments(data, base, codec, illegal_chars):
    """UCS-2BE and UTF-16: text between illegal two-byte units; an odd last
    byte is a unit cut short. illegal_chars finds the decoded characters
    whose units are illegal: a character beyond U+FFFF is two of them."""
    whole = len(data) - len(data) % 2
    text = codecs.decode(data[:whole], codec, "surrogatepass")
    segments, start, units = [], 0, 0  # units: two-byte units before text[start]
    for match in illegal_chars.finditer(text):
        at = match.start()
        if at > start:
            segments.append(_Segment(base + 2 * units, text=text[start:at]))
            units += len(codecs.encode(text[start:at], codec, "surrogatepass")) // 2
        for _ in range(len(codecs.encode(text[at], codec, "surrogatepass")) // 2):
            offset = 2 * units
            segments.append(_Segment(base + offset, unit=bytes(data[offset:offset + 2])))
            units += 1
        start = at + 1
    if start < len(text):
        segments.append(_Segment(base + 2 * units, text=text[start:]))
    if whole < len(data):
        segments.append(_Segment(base + whole, unit=None))
    return segments


def _segments(data, form, base):
    if form == "UTF-8":
        return _utf8_segments(data, base)
    if form == "UCS-2BE":
        return _two_byte_segments(data, base, "utf-16-be", _UCS2_ILLEGAL)
    return _two_byte_segments(data, base, _PYTHON_CODECS[form], _UTF16_ILLEGAL)


def _source_form(data, choices):
    """The encoding a file is read in and the length of its byte-order mark."""
    if choices.byte_order_marks:
        for mark, form in _BYTE_ORDER_MARKS:
            if data[:len(mark)] == mark:
                return form, len(mark)
    return choices.from_code, 0


def _stop_at_illegal(segment, choices):
    if segment.unit is None:
        raise FileFailure(INCOMPLETE_MESSAGE)
    if choices.illegal == "stop":
        raise FileFailure(ILLEGAL_MESSAGE.format(segment.offset))


class _Encoder:
    """Text to BIG5+ through the package's codec in one pass, what BIG5+
    lacks written as the module writes it with --missing, one character at
    a time (remembered), through the module reading UTF-8."""

    def __init__(self, choices, form):
        self.missing = choices.missing
        self.form = form
        # The modules reading UCS-2BE and UTF-16 escape a character's bytes
        # as they read them, where the module reading UTF-8 escapes its
        # UTF-8 bytes.
        self.unit_escapes = form != "UTF-8" and choices.missing == "hex"
        self.written = {}

    def text(self, segment):
        """(BIG5+ bytes, the indexes of the characters BIG5+ lacks) of a
        segment's text; FileFailure at the first with --missing=stop."""
        _encoding.encoder, _encoding.unencodable = self, []
        try:
            return segment.text.encode("big5plus", _WRITING_HANDLER), _encoding.unencodable
        except _MissingStop as stop:
            offset = next(_byte_offsets(segment.text, [stop.index], self.form, segment.offset))
            raise FileFailure(ILLEGAL_MESSAGE.format(offset)) from None
        finally:
            _encoding.encoder = _encoding.unencodable = None

    def character(self, char):
        written = self.written.get(char)
        if written is None:
            if self.unit_escapes:
                written = _hex_escapes("NI--", char.encode(_PYTHON_CODECS[self.form]))
            else:
                written = big5plus.encode(char, missing=self.missing)
            self.written[char] = written
        return written


def _byte_offsets(text, indexes, form, base):
    """The byte offsets in the input of the characters of text at indexes
    (ascending), text starting at base."""
    codec = _PYTHON_CODECS[form]
    offset, previous = base, 0
    for i in indexes:
        offset += len(codecs.encode(text[previous:i], codec, "surrogatepass"))
        previous = i
        yield offset


def _report_text(segment, written, unencodable, form, encoder, report):
    text = segment.text
    missing = set(unencodable)
    # A placeholder writes F9FE: without those bytes the text has none.
    placeholders = [m.start() for m in PLACEHOLDERS.finditer(text)] \
        if PLACEHOLDER_BYTES in written else []
    # The module drops U+FEFF wherever it stands.
    marks = {m.start() for m in MARKS.finditer(text)}
    indexes = sorted(missing.union(placeholders, marks))
    for i, offset in zip(indexes, _byte_offsets(text, indexes, form, segment.offset)):
        if i in missing:
            report.add(_kind_of_written(encoder.character(text[i]), False), offset)
        elif i in marks:
            report.add("mark_dropped", offset)
        else:
            report.add("placeholder", offset)


def _encode_to_big5plus(data, choices, report):
    form, mark = _source_form(data, choices)
    segments = _segments(memoryview(data)[mark:], form, mark)
    encoder = _Encoder(choices, form)
    pieces = []
    # In order: --missing=stop stops at whichever problem comes first.
    for segment in segments:
        if segment.text is None:
            _stop_at_illegal(segment, choices)
            written = _written_for_illegal(segment.unit, choices.illegal)
            report.add(_kind_of_written(written, True), segment.offset)
            pieces.append(written)
        else:
            written, unencodable = encoder.text(segment)
            pieces.append(written)
            _report_text(segment, written, unencodable, form, encoder, report)
    return b"".join(pieces)


# --- BIG5+ to Unicode -------------------------------------------------------

def _big5plus_illegal_units(data):
    """The illegal units of BIG5+ data as the module finds them, each
    stopping a strict decoding that starts again after it (BIG5+ has no
    state), and the text of data when it has none."""
    view, start, units = memoryview(data), 0, []
    while True:
        try:
            text = big5plus.decode(view[start:])
            return units, None if units else text
        except UnicodeDecodeError as error:
            if error.reason == "incomplete multibyte sequence":
                raise FileFailure(INCOMPLETE_MESSAGE) from None
            units.append((start + error.start, start + error.end))
            start += error.end


def _decode_from_big5plus(data, choices, report):
    units, text = _big5plus_illegal_units(data)
    if units and choices.illegal == "stop":
        raise FileFailure(ILLEGAL_MESSAGE.format(units[0][0]))
    for first, end in units:
        report.add(_kind_of_written(_written_for_illegal(data[first:end], choices.illegal),
                                    True), first)
    if text is None:
        text = big5plus.decode(data, illegal=choices.illegal)
    return text.encode(_PYTHON_CODECS[choices.to_code])


def convert_bytes(data, choices):
    """(output bytes, report dict) for the whole of one file's bytes, as
    big5pconv writes them; FileFailure when big5pconv would stop."""
    report = _FileReport()
    if choices.from_code == BIG5PLUS:
        output = _decode_from_big5plus(data, choices, report)
    else:
        output = _encode_to_big5plus(data, choices, report)
    return output, report.as_dict()


# --- Files --------------------------------------------------------------------

def _umask():
    mask = os.umask(0o022)
    os.umask(mask)
    return mask


_NEW_FILE_MODE = 0o666 & ~_umask()


def write_atomically(path, data, sync=False):
    """Writes data to path through a temporary file in its folder renamed
    over it: path is the old file or the whole new one, whenever the process
    stops. sync: the data is on the disk before the rename, so that a crash
    of the machine cannot leave an empty file either. An existing file keeps
    its mode."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        mode = _NEW_FILE_MODE
    fd, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".",
                                     suffix=".part")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
            out.flush()
            os.fchmod(out.fileno(), mode)
            if sync:
                os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    if sync:  # the new name, too
        directory = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            os.fsync(directory)
        finally:
            os.close(directory)


def convert_file(source, target, choices, sync=False):
    """Converts the file source into target; its entry of the report."""
    entry = {"input": source, "output": target, "converted": False, "reason": None,
             "bytes_in": 0, "bytes_out": 0, "counts": {}, "first": {}}
    try:
        data = _read(source)
        entry["bytes_in"] = len(data)
        output, problems = convert_bytes(data, choices)
        entry.update(problems)
        _write(target, output, sync)
        entry.update(converted=True, bytes_out=len(output))
    except FileFailure as failure:
        entry["reason"] = str(failure)
    return entry


def _reason(words, path, error):
    return f"{words} '{path}': {error.strerror or error}"


def _read(source):
    try:
        f = open(source, "rb")
    except OSError as error:
        raise FileFailure(_reason("cannot open input file", source, error)) from None
    with f:
        try:
            return f.read()
        except OSError as error:
            raise FileFailure(_reason("cannot read input file", source, error)) from None


def _write(target, output, sync):
    try:
        write_atomically(target, output, sync)
    except OSError as error:
        raise FileFailure(_reason("cannot write output file", target, error)) from None


def convert_batch(jobs, choices, sync=False):
    """The entries of several (source, target) files, converted one by one
    on a Dask worker, each naming the worker."""
    from distributed import get_worker

    worker = get_worker().address
    return [dict(convert_file(source, target, choices, sync), worker=worker)
            for source, target in jobs]


# --- Inputs -------------------------------------------------------------------

def _files_below(folder):
    """(path, relative path, None) of every file below folder, in order; a
    folder that cannot be listed, and what is neither a file nor a link to
    nothing (a FIFO would hold a worker), is (path, None, reason)."""
    found = []

    def unlisted(error):
        found.append((error.filename, None, "cannot list the folder"))

    for root, dirs, files in os.walk(folder, onerror=unlisted):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            found.append(_file_entry(path, os.path.relpath(path, folder)))
    return found


def _file_entry(path, relative):
    if os.path.isfile(path) or not os.path.exists(path):
        return path, relative, None  # a file, or what fails to open as big5pconv says
    return path, None, "not a regular file"


def _fixed_prefix(pattern):
    """The folder of a glob pattern before its first wildcard."""
    parts = pattern.split(os.sep)
    fixed = []
    for part in parts[:-1]:
        if glob.has_magic(part):
            break
        fixed.append(part)
    return os.sep.join(fixed) or ("/" if pattern.startswith("/") else ".")


def _below(prefix, found):
    return [(path, os.path.join(prefix, relative) if relative else None, reason)
            for path, relative, reason in found]


def expand_inputs(inputs):
    """(path, relative output path, None) of each file the inputs name: a
    folder's files keep their paths below it, a glob's matches their paths
    below its fixed folder, a file its name. What cannot be converted at all
    (a glob without matches, a folder that cannot be listed, a FIFO) is
    (path, None, reason)."""
    found = []
    for given in inputs:
        if glob.has_magic(given):
            matches = sorted(glob.glob(given, recursive=True))
            if not matches:
                found.append((given, None, "no file matches"))
            prefix = _fixed_prefix(given)
            for match in matches:
                if os.path.isdir(match):
                    found.extend(_below(os.path.relpath(match, prefix), _files_below(match)))
                else:
                    found.append(_file_entry(match, os.path.relpath(match, prefix)))
        elif os.path.isdir(given):
            found.extend(_files_below(given))
        else:
            found.append(_file_entry(given, os.path.basename(given)))
    return found


# --- Dask ---------------------------------------------------------------------

try:
    from distributed.diagnostics.plugin import WorkerPlugin
except ImportError:  # the conversions above work without Dask
    WorkerPlugin = object


class CodecPlugin(WorkerPlugin):
    """Imports the package on every worker as it starts, so that a failure
    to load the modules shows at once, and its codec is registered."""

    name = "big5plus-codec"

    def setup(self, worker):
        import big5plus.bulk  # noqa: F401  (loads the modules, registers the codec)


def register_codec(client):
    """Registers CodecPlugin with the client's workers, present and future."""
    plugin = CodecPlugin()
    if hasattr(client, "register_plugin"):
        client.register_plugin(plugin)
    else:
        client.register_worker_plugin(plugin, name=CodecPlugin.name)


@dataclasses.dataclass
class BulkReport:
    """The merged report. Each entry of files is a dict: input, output (the
    paths), converted (bool), reason (why not, in big5pconv's words, else
    None), bytes_in, bytes_out, counts ({kind: number}) and first ({kind:
    [byte offsets of the first ten]}) of the kinds of KINDS met, and worker
    (its address). totals: files, converted, failed, bytes_in, bytes_out
    and counts over all files."""

    files: list  # one entry a file, in the order of the inputs
    totals: dict
    workers: list  # the addresses of the cluster's workers

    @property
    def failed(self):
        return [entry for entry in self.files if not entry["converted"]]

    def as_dict(self):
        return {"files": self.files, "totals": self.totals, "workers": self.workers}


def _totals(files):
    totals = {"files": len(files), "converted": 0, "failed": 0, "bytes_in": 0, "bytes_out": 0,
              "counts": dict.fromkeys(KINDS, 0)}
    for entry in files:
        totals["converted" if entry["converted"] else "failed"] += 1
        totals["bytes_in"] += entry["bytes_in"]
        totals["bytes_out"] += entry["bytes_out"]
        for kind, count in entry["counts"].items():
            totals["counts"][kind] += count
    totals["counts"] = {k: n for k, n in totals["counts"].items() if n}
    return totals


def _failed_entry(source, target, reason):
    return {"input": source, "output": target, "converted": False, "reason": reason,
            "bytes_in": 0, "bytes_out": 0, "counts": {}, "first": {}}


def _plan(inputs, outdir):
    """The (source, target) jobs, and the entries of inputs that fail before
    any conversion, each at its place in the inputs' order."""
    jobs, places, seen = [], [], set()
    outdir = os.path.abspath(outdir)
    for source, relative, reason in expand_inputs(inputs):
        if relative is None:
            places.append(_failed_entry(source, None, reason))
            continue
        target = os.path.normpath(os.path.join(outdir, relative))
        if target in seen:
            places.append(_failed_entry(source, target, "another input has the same output"))
            continue
        seen.add(target)
        places.append(len(jobs))
        jobs.append((os.path.abspath(source), target))
    return jobs, places


def _batches(jobs, batch_size, workers):
    """Batches of jobs: a task costs the scheduler about a millisecond, a
    small file a tenth of that; four batches a worker spread the load."""
    if batch_size is None:
        batch_size = min(max(len(jobs) // (4 * max(workers, 1)), 1), 256)
    return [jobs[i:i + batch_size] for i in range(0, len(jobs), batch_size)]


def local_cluster(workers):
    """A LocalCluster of `workers` worker processes of one thread each, on
    the loopback interface."""
    from distributed import LocalCluster

    # ":0": any free port, where several runs may share the machine.
    return LocalCluster(n_workers=workers, processes=True, threads_per_worker=1,
                        dashboard_address=":0", host="127.0.0.1")


def _has_bokeh():
    import importlib.util

    return importlib.util.find_spec("bokeh") is not None


def dashboard_link(client):
    """The dashboard's address, or None when the scheduler has none: without
    bokeh where the scheduler runs, its page only says that bokeh is needed."""
    services = client.scheduler_info().get("services", {})
    if "dashboard" not in services or not client.run_on_scheduler(_has_bokeh):
        return None
    return client.dashboard_link


PROGRESS_INTERVAL = 0.1  # seconds


def run_jobs(client, jobs, choices, *, batch_size=None, retries=2, progress=False, sync=False):
    """The entries of the (source, target) jobs converted on the client's
    workers, in order; a batch that still fails after its retries has its
    files failed, and the other batches go on."""
    register_codec(client)
    batches = _batches(jobs, batch_size, len(client.scheduler_info()["workers"]))
    futures = client.map(convert_batch, batches, choices=choices, sync=sync, retries=retries,
                         pure=False)
    if progress:
        from distributed import progress as progress_bar
        progress_bar(futures, interval=PROGRESS_INTERVAL)
        print(file=sys.stderr)
        # The scheduler's feed of the bar ends at its next tick, which a
        # cluster closed sooner cancels, with a traceback in the log.
        time.sleep(2 * PROGRESS_INTERVAL)
    entries = []
    for batch, future in zip(batches, futures):
        try:
            entries.extend(future.result())
        except Exception as error:  # the worker failed, retries and all
            entries.extend(_failed_entry(s, t, f"the worker failed: {error!r}") for s, t in batch)
    return entries


def convert(inputs, outdir, *, from_code=None, to_code=None, missing="replace", illegal="stop",
            client=None, workers=2, scheduler=None, batch_size=None, retries=2, sync=False,
            progress=False, on_dashboard=None):
    """Converts every file the inputs (paths, folders, globs) name into
    outdir on Dask: the client's cluster, else the scheduler at `scheduler`,
    else a LocalCluster of `workers` worker processes, closed at the end.
    Each batch of batch_size files (None: four batches a worker) is run
    again up to `retries` times when its worker fails; sync: each output is
    synced to the disk before it takes its name.
    Returns the BulkReport; ChoiceError for choices it does not support.
    on_dashboard(link) is called with the dashboard's link when there is one."""
    conversion = choices(from_code, to_code, missing, illegal)
    jobs, places = _plan(inputs, outdir)
    entries, addresses = [], []
    if jobs:
        from distributed import Client

        cluster = None
        own_client = client is None
        if own_client:
            cluster = None if scheduler else local_cluster(workers)
            client = Client(scheduler or cluster)
        try:
            if cluster is not None:
                client.wait_for_workers(workers)
            addresses = sorted(client.scheduler_info()["workers"])
            link = dashboard_link(client)
            if link and on_dashboard:
                on_dashboard(link)
            entries = run_jobs(client, jobs, conversion, batch_size=batch_size, retries=retries,
                               progress=progress, sync=sync)
        finally:
            if own_client:
                client.close()
                if cluster is not None:
                    cluster.close()
    files = [entries[place] if isinstance(place, int) else place for place in places]
    return BulkReport(files, _totals(files), addresses)


# --- Command line -----------------------------------------------------------

class _DropBoth(argparse.Action):
    """-c: --illegal=discard --missing=discard; later options override either."""

    def __call__(self, parser, namespace, values, option_string=None):
        namespace.missing = namespace.illegal = "discard"


def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m big5plus.bulk",
        description="Convert many files to or from BIG5+ on Dask, as big5pconv converts each.")
    parser.add_argument("-f", "--from-code", metavar="ENC",
                        help="the encoding of the inputs (default: the locale's charset, "
                             "a leading byte-order mark naming a file's encoding)")
    parser.add_argument("-t", "--to-code", metavar="ENC", help="the encoding of the outputs "
                        "(default BIG5+)")
    parser.add_argument("--missing", metavar="HOW", default="replace", choices=MISSING_CHOICES,
                        help="a character the output encoding lacks: replace (default), "
                             "stop (the file fails), discard, hex, translit")
    parser.add_argument("--illegal", metavar="HOW", default="stop", choices=ILLEGAL_CHOICES,
                        help="illegal input: stop (default; the file fails), discard, "
                             "replace, hex")
    parser.add_argument("-c", nargs=0, action=_DropBoth,
                        help="drop illegal input and missing characters")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--workers", metavar="N", type=int, default=2,
                       help="worker processes of the local cluster (default 2)")
    where.add_argument("--scheduler", metavar="ADDRESS",
                       help="the scheduler of a running Dask cluster, whose workers see "
                            "the inputs and OUTDIR at the same paths")
    parser.add_argument("--report", metavar="FILE",
                        help="write the merged report to FILE as JSON")
    parser.add_argument("--retries", metavar="N", type=int, default=2,
                        help="times a batch is run again when its worker fails (default 2)")
    parser.add_argument("--sync", action="store_true",
                        help="sync each output to the disk before it takes its name")
    parser.add_argument("--progress", action="store_const", const=True, default=None,
                        help="draw Dask's progress bar on standard output (default: when it "
                             "is a terminal)")
    parser.add_argument("--no-progress", dest="progress", action="store_const", const=False,
                        help="never draw it")
    parser.add_argument("-o", "--output", metavar="OUTDIR", required=True,
                        help="the folder the outputs go to, in the inputs' structure")
    parser.add_argument("inputs", metavar="INPUT", nargs="+",
                        help="a file, a folder (its files below it) or a glob")
    return parser, parser.parse_args(argv)


def _summary(report, target):
    """big5pconv -v's lines, for all files, after the files' totals."""
    totals = report.totals
    missing = sum(totals["counts"].get(kind, 0) for kind in MISSING_KINDS)
    lines = [f"bulk: {totals['converted']} of {totals['files']} files converted, "
             f"{totals['bytes_in']} bytes read, {totals['bytes_out']} written",
             f"bulk: {missing} character{'' if missing == 1 else 's'} not in {target}"]
    lines += [f"bulk:   {count} {KIND_WORDS[kind]}" for kind, count in totals["counts"].items()]
    lines += [f"bulk: {entry['input']}: {entry['reason']}" for entry in report.failed]
    return "\n".join(lines)


def main(argv=None):
    import json

    parser, args = _arguments(argv)
    if args.workers < 1:
        parser.error("--workers: at least 1")
    # Dask's bar draws on standard output.
    progress = sys.stdout.isatty() if args.progress is None else args.progress
    try:
        target = choices(args.from_code, args.to_code, args.missing, args.illegal).to_code
        report = convert(args.inputs, args.output, from_code=args.from_code,
                         to_code=args.to_code, missing=args.missing, illegal=args.illegal,
                         workers=args.workers, scheduler=args.scheduler, retries=args.retries,
                         sync=args.sync, progress=progress,
                         on_dashboard=lambda link: print(f"dashboard: {link}", file=sys.stderr))
    except ChoiceError as error:
        parser.error(str(error))
    except OSError as error:  # the scheduler cannot be reached
        print(f"bulk: {error}", file=sys.stderr)
        return 1
    if args.report:
        with open(args.report, "w", encoding="utf-8") as out:
            json.dump(report.as_dict(), out, ensure_ascii=False, indent=1)
            out.write("\n")
    print(_summary(report, target), file=sys.stderr)
    return 1 if report.failed else 0


if __name__ == "__main__":
    # Run as the package's module, so that what goes to the workers names
    # big5plus.bulk, which they import, and not this __main__.
    from big5plus import bulk as _bulk

    sys.exit(_bulk.main())
