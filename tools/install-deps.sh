#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: install-deps.sh [--build]
#   --build  only what building and running the converter, the modules and
#            the gconv adapter needs, and packing them (./convert.sh), without
#            the tests
#   (none)   that and every tool of the tests, the benchmarks and CI (./test.sh)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libicu-dev  # source of the transliteration table, generated at build time
  locales  # glibc's locale transliteration tables, a further source of that table
  gettext  # the converter's message catalogs (msgfmt, xgettext); tools/reliability.sh: msgunfmt
  python3-dev  # the Python package's extension (python/), for Debian's /usr/bin/python3
  dpkg-dev file  # the Debian packages (README): cpack -G DEB reads dependencies with dpkg-shlibdeps and file
)
test_packages=(
  libgtest-dev libgmock-dev zlib1g-dev
  libencode-hanextra-perl  # source of the BIG5+ tables; only the tests that regenerate them or compare with it read it
  iso-codes  # Traditional Chinese catalogs (zh_TW) the converter's tests read as real text
  time groff-base util-linux bsdutils  # the converter's tests: peak memory, man page, setpriv, script
  strace  # tests/module: the system calls an open costs
  libc-l10n  # glibc's zh_TW messages: iconv(1), the peer of the converter's language tests
  clang libclang-rt-14-dev valgrind  # tools/reliability.sh: fuzzers, memcheck
  libbenchmark-dev  # bench/: Google Benchmark; ICU (libicu-dev) is a peer there too
  python3  # bench/: CPython's big5 codec, a peer (/usr/bin/python3)
  lintian  # tools/package_check.sh: Debian's checks of the built packages
  python3-pytest  # tests/python: the Python package's tests
  python3-distributed  # big5plus.bulk: Dask's distributed scheduler, its tests and bench/bulk_dask.py
  python3-exceptiongroup python3-tomli  # tests/python/wheel_check.sh: what pytest needs in pyenv's Pythons before 3.11
)

case ${1:-} in
  --build) packages=("${build_packages[@]}") ;;
  '') packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: install-deps.sh [--build]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
