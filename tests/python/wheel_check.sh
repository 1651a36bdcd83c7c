#!/usr/bin/env bash
# wheel_check.sh oldest|newest <source dir> <big5pconv>
# pip installs the repository, offline, into a fresh venv of the oldest or
# the newest of pyenv's CPythons that the package supports (3.8 on), and runs
# this folder's tests against the installed package: no PYTHONPATH, from a
# scratch folder, the wheel's build tree gone. Exits 77 (skipped) when pyenv
# has no such CPython.
#
# pyenv's Pythons have no pytest and PyPI is out of reach: Debian's
# pure-Python pytest and what it imports (python3-pytest, -exceptiongroup and
# -tomli for Pythons before 3.11) are linked into the venv's site-packages.
set -euo pipefail
which=$1 source=$(realpath -e "$2") converter=$(realpath -e "$3")
tests=$(cd "$(dirname "$0")" && pwd)

pyenv_root=$(pyenv root 2>/dev/null || echo "${PYENV_ROOT:-$HOME/.pyenv}")
mapfile -t versions < <(for dir in "$pyenv_root"/versions/3.*; do
  name=${dir##*/}
  if [[ $name =~ ^3\.([89]|[1-9][0-9])\.[0-9]+$ ]] && [ -x "$dir/bin/python" ]; then
    echo "$name"
  fi
done | sort -V)
if [ ${#versions[@]} -eq 0 ]; then
  echo "skipped: no CPython 3.8 or later in $pyenv_root/versions"
  exit 77
fi
case $which in
  oldest) version=${versions[0]} ;;
  newest) version=${versions[-1]} ;;
  *) echo "usage: wheel_check.sh oldest|newest <source dir> <big5pconv>" >&2; exit 2 ;;
esac
python=$pyenv_root/versions/$version/bin/python
echo "CPython $version ($python)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset PYTHONPATH "${!PIP_@}"
export PIP_CONFIG_FILE=/dev/null PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1

"$python" -m venv venv
if ! venv/bin/python -m pip install --no-index --no-cache-dir "$source" > pip.log 2>&1; then
  cat pip.log
  exit 1
fi
grep -o 'filename=[^ ]*' pip.log

site=$(venv/bin/python -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
for name in pytest _pytest py.py pluggy iniconfig packaging attr exceptiongroup tomli; do
  ln -s "/usr/lib/python3/dist-packages/$name" "$site/"
done

package=$(venv/bin/python -c 'import big5plus, os; print(os.path.dirname(big5plus.__file__))')
if [ "$package" != "$site/big5plus" ]; then
  echo "big5plus imported from $package, not from the venv's $site"
  exit 1
fi

# The installed metadata says what pyproject.toml says, the licence files it
# names are in the dist-info's licenses/ as they are in the source, and the
# sdist carries them at their paths with the same metadata.
venv/bin/python "$tests/check_metadata.py" "$source" "$work"

mkdir tests
cp "$tests"/*.py tests/
# pytest 7.2's assertion rewriting uses ast names that 3.12 on deprecate.
BIG5PCONV=$converter ICV_PAIRS_TABLE=$source/modules/pairs.txt venv/bin/python -m pytest -q -p no:cacheprovider \
  -W "ignore::DeprecationWarning:_pytest.assertion.rewrite" tests
