#!/usr/bin/python3
"""Times big5plus.bulk on Dask against big5pconv run once a file.

Writes FILES files of real text (the zh_TW translations of the machine's
message catalogs, as UTF-8, cut at line ends into files of about SIZE bytes,
a folder a hundred files) and converts the whole tree to BIG5+ with:

    find -exec        find IN -type f -exec sh -c 'big5pconv -o OUT/... "$1"' sh {} \\;
    xargs -P 4        find IN -type f -print0 | xargs -0 -n 1 -P 4 sh -c '...' sh
    iconv -exec       glibc's iconv -c -f UTF-8 -t BIG5 in the same find -exec loop
    CPython, 1 process  the files read, encoded by Python's big5 codec, written, in a loop
    bulk N, command   python3 -m big5plus.bulk --workers N (the cluster started and closed)
    bulk N, cluster   big5plus.bulk.convert on a LocalCluster of N workers already running

The repetitions of all rows run interleaved in random order; each figure is
the median wall time, as files/s and MB/s of input (10^6 bytes). The bulk
outputs are checked against big5pconv's, file by file.

Usage: bench/bulk_dask.py BUILD_DIR [--files N] [--size BYTES] [--repetitions R]
       [--workers 1,2,4] [--work DIR]
"""

import argparse
import filecmp
import gettext
import glob
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"


def catalog_lines():
    lines = []
    for path in sorted(glob.glob(CATALOGS)):
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        for key, value in catalog.items():
            if key and isinstance(value, str):
                lines.extend(line for line in value.splitlines() if line.strip())
    if not lines:
        sys.exit(f"no text in {CATALOGS}")
    return lines


def write_inputs(folder, count, size):
    """count files of about size bytes of the lines, repeated as needed."""
    lines = catalog_lines()
    at = 0
    total = 0
    for n in range(count):
        piece, length = [], 0
        while length < size:
            line = lines[at % len(lines)] + "\n"
            at += 1
            piece.append(line)
            length += len(line.encode())
        path = os.path.join(folder, f"{n // 100:03d}", f"{n:05d}.txt")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        data = "".join(piece).encode()
        with open(path, "wb") as out:
            out.write(data)
        total += len(data)
    return total


def fresh(folder, inputs):
    """An empty output folder with the inputs' subfolders, for the loops of
    single runs, which do not make folders."""
    shutil.rmtree(folder, ignore_errors=True)
    for sub in sorted(os.listdir(inputs)):
        os.makedirs(os.path.join(folder, sub))


def shell_loop(command, inputs, outdir, parallel=None):
    """The find loop running command (with "$1" the input and "$o" the
    output) once a file, through xargs -P when parallel."""
    script = f'o="{outdir}/${{1#{inputs}/}}"; {command}'
    if parallel:
        return (f"find {inputs} -type f -print0 | "
                f"xargs -0 -n 1 -P {parallel} sh -c '{script}' sh")
    return f"find {inputs} -type f -exec sh -c '{script}' sh {{}} \\;"


def python_loop(inputs, outdir):
    for path in glob.glob(os.path.join(inputs, "*", "*.txt")):
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
        target = os.path.join(outdir, os.path.relpath(path, inputs))
        with open(target, "wb") as out:
            out.write(text.encode("big5", "replace"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=1200)
    parser.add_argument("--size", type=int, default=16384)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--workers", default="1,2,4")
    parser.add_argument("--work")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    big5pconv = os.path.join(build, "bin", "big5pconv")
    sys.path.insert(0, os.path.join(build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(build, "python")
    from distributed import Client

    from big5plus import bulk

    work = args.work or tempfile.mkdtemp(prefix="bulk-dask-")
    inputs = os.path.join(work, "in")
    shutil.rmtree(inputs, ignore_errors=True)
    total = write_inputs(inputs, args.files, args.size)
    print(f"{args.files} files, {total / 1e6:.1f} MB of UTF-8 in {inputs}")
    workers = [int(n) for n in args.workers.split(",")]

    rows = {}

    def shell_row(name, command, parallel=None):
        def run(outdir):
            fresh(outdir, inputs)
            start = time.perf_counter()
            subprocess.run(shell_loop(command, inputs, outdir, parallel), shell=True, check=True)
            return time.perf_counter() - start
        rows[name] = run

    convert = f'{big5pconv} -f UTF-8 -o "$o" "$1"'
    shell_row("big5pconv, find -exec", convert)
    shell_row("big5pconv, xargs -P 4", convert, parallel=4)
    shell_row("glibc iconv, find -exec", 'iconv -c -f UTF-8 -t BIG5 -o "$o" "$1"')

    def python_row(outdir):
        fresh(outdir, inputs)
        start = time.perf_counter()
        python_loop(inputs, outdir)
        return time.perf_counter() - start
    rows["CPython big5 codec, 1 process"] = python_row

    def command_row(n):
        def run(outdir):
            shutil.rmtree(outdir, ignore_errors=True)
            start = time.perf_counter()
            subprocess.run([sys.executable, "-m", "big5plus.bulk", "-f", "UTF-8", "--workers",
                            str(n), "--no-progress", "-o", outdir, inputs], check=True,
                           stderr=subprocess.DEVNULL)
            return time.perf_counter() - start
        return run

    clusters = {}

    def cluster_row(n):
        def run(outdir):
            shutil.rmtree(outdir, ignore_errors=True)
            start = time.perf_counter()
            report = bulk.convert([inputs], outdir, from_code="UTF-8", client=clusters[n])
            elapsed = time.perf_counter() - start
            assert not report.failed, report.failed[:3]
            return elapsed
        return run

    for n in workers:
        rows[f"bulk, {n} workers, command"] = command_row(n)
        rows[f"bulk, {n} workers, running cluster"] = cluster_row(n)
    for n in workers:
        cluster = bulk.local_cluster(n)
        clusters[n] = Client(cluster)
        clusters[n].wait_for_workers(n)

    times = {name: [] for name in rows}
    order = [name for name in rows for _ in range(args.repetitions)]
    random.shuffle(order)
    for name in order:
        outdir = os.path.join(work, "out-" + "".join(c if c.isalnum() else "-" for c in name))
        times[name].append(rows[name](outdir))

    # The bulk outputs are big5pconv's, file by file.
    reference = os.path.join(work, "out-big5pconv--find--exec")
    for name in rows:
        if name.startswith("bulk"):
            outdir = os.path.join(work, "out-" + "".join(c if c.isalnum() else "-" for c in name))
            for sub in os.listdir(reference):
                match, mismatch, errors = filecmp.cmpfiles(
                    os.path.join(reference, sub), os.path.join(outdir, sub),
                    os.listdir(os.path.join(reference, sub)), shallow=False)
                assert not mismatch and not errors, (name, sub, mismatch, errors)

    for client in clusters.values():
        cluster = client.cluster
        client.close()
        cluster.close()

    print(f"{'':36} {'seconds':>8} {'files/s':>9} {'MB/s':>7}")
    for name, runs in times.items():
        median = statistics.median(runs)
        print(f"{name:36} {median:8.2f} {args.files / median:9.0f} {total / 1e6 / median:7.1f}")
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
