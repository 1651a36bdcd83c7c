"""Where the package loads the modules from: beside itself in the build
tree, or the folder BIG5PLUS_MODULE_DIR names."""

import os
import subprocess
import sys

import pytest

MODULES = ["UCS-2BE%BIG5+.so", "UTF-8%BIG5+.so", "BIG5+%UCS-2BE.so", "BIG5+%UTF-8.so"]

PROBE = """
import big5plus
maps = open("/proc/self/maps").read()
print("\\n".join(sorted({line.split()[-1] for line in maps.splitlines()
                        if line.endswith(".so") and "%" in line})))
print("台灣".encode("big5plus").hex())
"""


def probe(module_dir=None):
    env = dict(os.environ)
    env.pop("BIG5PLUS_MODULE_DIR", None)
    if module_dir is not None:
        env["BIG5PLUS_MODULE_DIR"] = module_dir
    return subprocess.run([sys.executable, "-c", PROBE], env=env, capture_output=True,
                          text=True, timeout=30)


def build_tree_modules():
    import big5plus
    package = os.path.dirname(big5plus.__file__)
    return os.path.normpath(os.path.join(package, "..", "..", "lib", "iconv", "64"))


@pytest.mark.parametrize("folder", [None, "for-install"])
def test_loads_every_module_from_its_folder(folder):
    tree = build_tree_modules()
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
