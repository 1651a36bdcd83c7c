"""Where the package loads the modules from: beside itself in the build
tree, inside itself as the wheel installs it, or the folder
BIG5PLUS_MODULE_DIR names; and where their transliteration library comes
from."""

import os
import subprocess
import sys

import pytest

PAIRS_TABLE = os.environ.get("ICV_PAIRS_TABLE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "modules", "pairs.txt")


def family_files():
    """FROM%TO.so of each row of modules/pairs.txt: the package loads them all."""
    with open(PAIRS_TABLE, encoding="ascii") as table:
        rows = [line.split() for line in table if line[:1].isalnum()]
    return ["%s%%%s.so" % (row[1], row[2]) for row in rows]


MODULES = family_files()

PROBE = """
import big5plus
maps = open("/proc/self/maps").read()
print("\\n".join(sorted({line.split()[-1] for line in maps.splitlines()
                        if line.endswith(".so") and "%" in line})))
print("台灣".encode("big5plus").hex())
"""


TRANSLIT_PROBE = """
import big5plus
print(big5plus.encode("café €", missing="translit").decode("ascii"))
maps = open("/proc/self/maps").read()
print("\\n".join(sorted({line.split()[-1] for line in maps.splitlines()
                        if line.endswith("/ideoxlat.so.1")})))
"""


def probe(module_dir=None, script=PROBE):
    env = dict(os.environ)
    env.pop("BIG5PLUS_MODULE_DIR", None)
    if module_dir is not None:
        env["BIG5PLUS_MODULE_DIR"] = module_dir
    return subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True, timeout=30)


def package_folder():
    import big5plus
    return os.path.realpath(os.path.dirname(big5plus.__file__))


def is_wheel():
    """The wheel's modules are in the package's own folder; the build tree's
    package has none there."""
    return os.path.exists(os.path.join(package_folder(), MODULES[0]))


def default_modules():
    if is_wheel():
        return package_folder()
    return os.path.normpath(os.path.join(package_folder(), "..", "..", "lib", "iconv", "64"))


@pytest.mark.parametrize("folder", [None, "for-install"])
def test_loads_every_module_from_its_folder(folder):
    if folder is not None and is_wheel():
        pytest.skip("the build tree's for-install modules: none beside a wheel's package")
    tree = default_modules()
    expected = tree if folder is None else \
        os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(tree))), folder,
                     "lib", "iconv", "64")
    run = probe(None if folder is None else expected)
    assert run.returncode == 0, run.stderr
    *loaded, encoded = run.stdout.split("\n")[:-1]
    assert loaded == sorted(os.path.join(expected, m) for m in MODULES)
    assert encoded == "a578c657"


def test_a_folder_without_the_modules_fails_the_import(tmp_path):
    run = probe(str(tmp_path))
    assert run.returncode != 0
    assert "ImportError" in run.stderr and str(tmp_path) in run.stderr


def test_transliteration_loads_the_library_beside_the_modules():
    run = probe(script=TRANSLIT_PROBE)
    assert run.returncode == 0, run.stderr
    text, *libraries = run.stdout.split("\n")[:-1]
    assert text == "cafe EUR"
    assert libraries == [os.path.join(default_modules(), "ideoxlat.so.1")]
