"""The build backend of pyproject.toml (PEP 517), the standard library only,
so that pip builds the package offline, needing nothing from an index.

CMake builds the wheel's content for the Python that runs the backend
(python/CMakeLists.txt, ICV_PYTHON_WHEEL): the package, its extension, the
BIG5+ modules and the transliteration library in one folder. The backend
adds the licence files METADATA names, writes the wheel's WHEEL and RECORD
and zips the folder. The sdist is the repository's files, which that build
needs, the licence files among them.
"""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
NAME = "big5plus"
# The wheel's entries carry this date, not the build's: the same files zip
# to the same wheel.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def wheel_tag():
    """cp38-cp38-linux_x86_64 and the like: the extension is built for this
    one interpreter; it uses more of the C API than the limited one."""
    if sys.implementation.name != "cpython":
        raise RuntimeError("big5plus builds for CPython only, not " + sys.implementation.name)
    interpreter = "cp%d%d" % sys.version_info[:2]
    # SOABI: cpython-38-x86_64-linux-gnu, cpython-313t-x86_64-linux-gnu
    abi = "cp" + sysconfig.get_config_var("SOABI").split("-")[1]
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return "%s-%s-%s" % (interpreter, abi, platform)


def cmake_build(tree):
    configure = ["cmake", "-S", str(SOURCE), "-B", str(tree),
                 "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DICV_BUILD_TESTS=OFF",
                 "-DICV_BENCH=OFF", "-DICV_PYTHON=ON", "-DICV_PYTHON_WHEEL=ON",
                 "-DPython3_EXECUTABLE=" + sys.executable]
    if shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    build = ["cmake", "--build", str(tree), "--target", "big5plus_wheel"]
    if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
        build += ["-j", str(os.cpu_count() or 1)]
    for command in (configure, build):
        subprocess.run(command, check=True, stdout=sys.stderr)


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "%s,sha256=%s,%d" % (name, digest.decode("ascii"), len(data))


def zip_entry(name, mode):
    entry = zipfile.ZipInfo(name, ZIP_TIME)
    entry.external_attr = (mode & 0o777 | 0o100000) << 16
    entry.compress_type = zipfile.ZIP_DEFLATED
    return entry


def license_files(metadata):
    """The License-File paths of metadata, relative to the source tree."""
    return re.findall(r"^License-File: (.+)$", metadata, re.MULTILINE)


def add_license_files(dist_info):
    """Copies the licence files into dist-info/licenses at the paths that
    METADATA gives, as metadata 2.4 places them in a wheel."""
    for name in license_files((dist_info / "METADATA").read_text(encoding="utf-8")):
        target = dist_info / "licenses" / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(SOURCE / name, target)


def write_wheel(content, wheel_directory):
    """Zips the folder content into wheel_directory; returns the wheel's name."""
    dist_info = next(content.glob("*.dist-info"))
    add_license_files(dist_info)
    tag = wheel_tag()
    (dist_info / "WHEEL").write_text(
        "Wheel-Version: 1.0\nGenerator: big5plus_build\nRoot-Is-Purelib: false\nTag: %s\n" % tag)
    record_name = dist_info.name + "/RECORD"
    files = sorted(p for p in content.rglob("*")
                   if p.is_file() and p.relative_to(content).as_posix() != record_name)
    wheel_name = "%s-%s.whl" % (dist_info.name[:-len(".dist-info")], tag)
    record = []
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w") as wheel:
        for path in files:
            name = path.relative_to(content).as_posix()
            data = path.read_bytes()
            wheel.writestr(zip_entry(name, path.stat().st_mode), data)
            record.append(record_line(name, data))
        record.append(record_name + ",,")
        wheel.writestr(zip_entry(record_name, 0o644), "\n".join(record) + "\n")
    return wheel_name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory(prefix="big5plus-build-") as tree:
        cmake_build(Path(tree))
        return write_wheel(Path(tree) / "wheel", wheel_directory)


def project_version():
    cmake = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(\S+ VERSION (\S+)", cmake, re.MULTILINE).group(1)


def source_files():
    """The repository's files: git's list in a checkout, else (an unpacked
    sdist) every file but the build folders."""
    if (SOURCE / ".git").exists() and shutil.which("git"):
        listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], check=True,
                                stdout=subprocess.PIPE).stdout
        return [SOURCE / name for name in listed.decode("utf-8").split("\0") if name]
    return sorted(p for p in SOURCE.rglob("*") if p.is_file()
                  and not p.relative_to(SOURCE).parts[0].startswith(("build", ".git"))
                  and "__pycache__" not in p.parts and p.name != "PKG-INFO")


def build_sdist(sdist_directory, config_settings=None):
    version = project_version()
    top = "%s-%s" % (NAME, version)
    metadata = (SOURCE / "python" / "METADATA.in").read_text(encoding="utf-8")
    metadata = metadata.replace("@PROJECT_VERSION@", version).encode("utf-8")
    sdist_name = top + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, sdist_name), "w:gz",
                      format=tarfile.PAX_FORMAT) as sdist:
        for path in source_files():
            entry = sdist.gettarinfo(str(path), top + "/" + path.relative_to(SOURCE).as_posix())
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = ""
            with open(path, "rb") as f:
                sdist.addfile(entry, f)
        entry = tarfile.TarInfo(top + "/PKG-INFO")
        entry.size = len(metadata)
        entry.mode = 0o644
        sdist.addfile(entry, io.BytesIO(metadata))
    return sdist_name
