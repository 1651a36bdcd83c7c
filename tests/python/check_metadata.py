"""check_metadata.py SOURCE WORK: the metadata of the installed big5plus
against the source's pyproject.toml, its licence files in the dist-info,
and the sdist the backend builds into WORK. Exits 1 with what differs."""

import email.parser
import importlib.metadata
import os
import sys
import tarfile

try:
    import tomllib
except ImportError:  # before 3.11: Debian's python3-tomli, linked in
    import tomli as tomllib


def metadata_fields(message):
    return {
        "name": message.get("Name"),
        "description": message.get("Summary"),
        "requires-python": message.get("Requires-Python"),
        "license": message.get("License-Expression"),
        "license-files": message.get_all("License-File"),
        "optional-dependencies": {
            extra: [requirement.split(";")[0] for requirement in message.get_all("Requires-Dist")
                    if requirement.endswith('; extra == "%s"' % extra)]
            for extra in message.get_all("Provides-Extra") or []},
        "License": message.get("License"),  # metadata 2.4: not beside License-Expression
    }


def declared(source):
    with open(os.path.join(source, "pyproject.toml"), "rb") as f:
        project = tomllib.load(f)["project"]
    return dict({key: project.get(key) for key in (
        "name", "description", "requires-python", "license", "license-files",
        "optional-dependencies")}, License=None)


def differences(what, found, expected):
    return ["%s: %s is %r, pyproject.toml says %r" % (what, key, found[key], expected[key])
            for key in expected if found[key] != expected[key]]


def installed_license_problems(distribution, source, names):
    problems = []
    files = {str(path): path for path in distribution.files}
    for name in names:
        listed = [path for key, path in files.items()
                  if key.endswith(".dist-info/licenses/" + name)]
        with open(os.path.join(source, name), "rb") as f:
            original = f.read()
        if not listed:
            problems.append("installed: %s is not in the dist-info's licenses/" % name)
        elif listed[0].read_binary() != original:
            problems.append("installed: licenses/%s differs from the source's" % name)
    return problems


def sdist_problems(source, work, expected):
    sys.path.insert(0, os.path.join(source, "python", "build_backend"))
    import big5plus_build

    sdist = os.path.join(work, big5plus_build.build_sdist(work))
    with tarfile.open(sdist) as archive:
        top = archive.getnames()[0].split("/")[0]
        names = set(archive.getnames())
        pkg_info = archive.extractfile(top + "/PKG-INFO").read().decode("utf-8")
    problems = differences("sdist", metadata_fields(email.parser.Parser().parsestr(pkg_info)),
                           expected)
    problems += ["sdist: %s is not in it" % name for name in expected["license-files"]
                 if top + "/" + name not in names]
    return problems


def main(source, work):
    expected = declared(source)
    distribution = importlib.metadata.distribution("big5plus")
    problems = differences("installed", metadata_fields(distribution.metadata), expected)
    problems += installed_license_problems(distribution, source, expected["license-files"])
    problems += sdist_problems(source, work, expected)
    for problem in problems:
        print(problem)
    if not expected["license-files"] or not expected["optional-dependencies"].get("bulk"):
        problems.append("pyproject.toml names no licence files or no extra bulk")
        print(problems[-1])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
