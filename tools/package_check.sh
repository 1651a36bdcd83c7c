#!/usr/bin/env bash
# Builds the Debian packages with the README's command (in build/, set up by
# ./test.sh's commands, and in a copy of the tree that only ./convert.sh has
# set up, which must give the same files), checks them with lintian
# (tools/lintian_check.sh), installs them with dpkg, converts with the
# system's iconv without GCONV_PATH (to BIG5PLUS, and back once the package
# registers BIG5PLUS as a source), runs the installed big5pconv, imports the
# installed Python package with Debian's python3, purges the packages and
# checks that the system is as it was: the package list, every file of
# glibc's gconv directory and its cache, and every path the packages hold.
# Run as root (or with sudo) by tools/reliability.sh; a failed check still
# purges the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="$root/build"
work="$build/package-check"
modules_package=big5plus
python_package=python3-big5plus

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
unset GCONV_PATH
export LC_ALL=C

failures=0
# check NAME COMMAND...: runs a check, reports it and counts a failure.
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    failures=$((failures + 1))
  fi
}

# installed PACKAGE
installed() {
  dpkg-query -W -f='${Status}' "$1" 2> /dev/null | grep -q 'install ok installed'
}

# known_to_dpkg PACKAGE: dpkg has a record of the package, in whatever state.
known_to_dpkg() {
  local state
  state=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2> /dev/null) || return 1
  [ -n "$state" ] && [ "$state" != not-installed ]
}

# The packages built, in the order dpkg removes them: dependents first.
packages=()
purge() {
  "${sudo[@]}" dpkg --purge "${packages[@]}" < /dev/null
}

# Whatever fails, the packages do not stay on the machine.
purge_if_installed() {
  local package
  for package in "${packages[@]}"; do
    if known_to_dpkg "$package"; then
      purge > /dev/null 2>&1 || echo "could not purge ${packages[*]}"
      return
    fi
  done
}

# ---- The packages ----------------------------------------------------------

# The README's command, once ./test.sh's or ./convert.sh's have set the
# tree up.
package_command() { cmake --build build --target package; }

build_packages() {
  cmake --preset default > /dev/null &&
    cmake --build --preset default &&
    rm -f "$build"/*.deb &&
    package_command
}

rm -rf "$work"
mkdir -p "$work"
build_packages > "$work/build.log" 2>&1 || {
  tail -n 40 "$work/build.log"
  echo "building the packages failed"
  exit 1
}
debs=("$build"/*.deb)
for deb in "${debs[@]}"; do
  echo "package: $deb"
done
# The Python package is built when the tree builds Python's (ICV_PYTHON).
[ -n "$(ls "$build/$python_package"_*.deb 2> /dev/null)" ] && packages+=("$python_package")
packages+=("$modules_package")
if [ ${#debs[@]} -ne ${#packages[@]} ]; then
  echo "built ${debs[*]}, expected the packages ${packages[*]}"
  exit 1
fi

for package in "${packages[@]}"; do
  if known_to_dpkg "$package"; then
    echo "dpkg knows $package already: the check needs a system without it"
    exit 1
  fi
done

# paths_of DEB...: the packages' paths, folders included.
paths_of() {
  local deb
  for deb in "$@"; do
    dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$'
  done | sort -u
}
paths_of "${debs[@]}" > "$work/paths"
gconv_dir=$(sed -n 's/^ICV_SYSTEM_GCONV_DIR:PATH=//p' "$build/CMakeCache.txt")
if [ -z "$gconv_dir" ] || [ ! -f "$gconv_dir/gconv-modules.cache" ]; then
  echo "no glibc gconv directory with a gconv-modules.cache: '$gconv_dir'"
  exit 1
fi
echo "glibc's gconv directory: $gconv_dir"
# The adapter is registered with glibc when the package has its fragment;
# configuring leaves it out while glibc's cache cannot hold the adapter's
# steps, and the adapter then installs for GCONV_PATH only.
fragment=$(grep -x "$gconv_dir/gconv-modules.d/[^/]*\.conf" "$work/paths" || true)
registered=no
[ -n "$fragment" ] && registered=yes
configured=$(sed -n 's/^ICV_GCONV_INSTALL_SYSTEM:INTERNAL=//p' "$build/CMakeCache.txt")
echo "registered with glibc: $registered ${fragment} (configured: $configured)"
if [ "$registered" != "$( [ "$configured" = ON ] && echo yes || echo no)" ]; then
  echo "the package does not lay out the adapter as configured"
  exit 1
fi

# ---- The state of the system ------------------------------------------------

# snapshot FILE: what the package may touch, as text to compare.
snapshot() {
  {
    echo "## packages"
    dpkg-query -W -f='${binary:Package} ${Version} ${Status}\n'
    echo "## dpkg -l"
    COLUMNS=200 dpkg -l
    echo "## $gconv_dir"
    (cd "$gconv_dir" && find . -printf '%p %y %m %U:%G %l\n' | sort)
    (cd "$gconv_dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    echo "## gconv-modules.cache"
    sha256sum "$gconv_dir/gconv-modules.cache"
    echo "## the package's paths"
    local path
    while read -r path; do
      if [ -f "$path" ] && [ ! -L "$path" ]; then
        stat -c '%n %F %a %U:%G' "$path"
        sha256sum "$path"
      elif [ -e "$path" ] || [ -L "$path" ]; then
        stat -c '%n %F %a %U:%G' "$path"
      else
        echo "$path absent"
      fi
    done < "$work/paths"
    echo "## dpkg's records"
    local package
    for package in "${packages[@]}"; do
      ls /var/lib/dpkg/info | grep "^$package[.:]" || true
    done
  } > "$1"
}

snapshot "$work/before"
# Files of its own that were there before would be removed by the purge.
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then
    echo "$path exists before the install: the check needs a system without the project installed"
    exit 1
  fi
done < "$work/paths"

# ---- Built ---------------------------------------------------------------------

check "lintian: no error, every other tag listed in packaging/lintian-warnings.md" \
  tools/lintian_check.sh "${debs[@]}"

# field DEB NAME: a field of the package's control file.
field() { dpkg-deb -f "$1" "$2"; }
modules_deb=$(ls "$build/$modules_package"_*.deb)
version=$(field "$modules_deb" Version)
# big5pconv runs without ICU; only --report's names need it.
icu_recommended() {
  field "$modules_deb" Recommends | grep -Eq '(^|, )libicu[0-9]+($|,)' &&
    ! field "$modules_deb" Depends | grep -q libicu
}
check "$modules_package recommends ICU's library, depends on no ICU" icu_recommended
# python3-big5plus needs the modules of its own build, and the one Python its
# extension is for.
python_dependencies() {
  local python_deb depends
  python_deb=$(ls "$build/$python_package"_*.deb)
  depends=$(field "$python_deb" Depends)
  echo "  Depends: $depends"
  echo "$depends" | grep -Eq "(^|, )$modules_package \\(= $version\\)(,|$)" &&
    echo "$depends" | grep -Eq "(^|, )python3 \\(>= [0-9.]+~\\)" &&
    echo "$depends" | grep -Eq "(^|, )python3 \\(<< [0-9.]+\\)"
}
if [ -n "$(ls "$build/$python_package"_*.deb 2> /dev/null)" ]; then
  check "$python_package depends on $modules_package (= $version) and its python3" python_dependencies
fi

# The README's command after ./convert.sh alone, in a copy of the tree
# without build folders: the same packages, file for file.
packages_after_convert() {
  local tree="$work/convert-tree"
  rm -rf "$tree"
  mkdir -p "$tree"
  tar -c --exclude='./build*' --exclude=./.cache --exclude=./.git . | tar -x -C "$tree"
  (cd "$tree" && ./convert.sh --version && package_command) > "$work/convert.log" 2>&1 || {
    tail -n 40 "$work/convert.log"
    return 1
  }
  diff -u "$work/paths" <(paths_of "$tree"/build/*.deb) &&
    diff <(cd "$build" && ls -- *.deb) <(cd "$tree/build" && ls -- *.deb) &&
    rm -rf "$tree"
}
check "after ./convert.sh, the README's command builds the same packages" packages_after_convert

fails_to_open() { ! printf 'a' | iconv -f UTF-8 -t BIG5PLUS > /dev/null 2>&1; }
check "iconv -t BIG5PLUS fails before the install" fails_to_open

trap purge_if_installed EXIT
trap 'exit 1' HUP INT PIPE TERM

# ---- Installed ----------------------------------------------------------------

"${sudo[@]}" dpkg -i "${debs[@]}" < /dev/null > "$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "dpkg -i failed"
  exit 1
}
for package in "${packages[@]}"; do
  check "dpkg lists $package as installed" installed "$package"
done

hex() { od -An -tx1 | tr -d ' \n'; }

# converts_to EXPECTED_HEX INPUT COMMAND...: COMMAND turns INPUT into the
# bytes EXPECTED_HEX and exits 0.
converts_to() {
  local expected=$1 input=$2
  shift 2
  local got
  got=$(printf '%b' "$input" | "$@" | hex) || {
    echo "  $*: failed"
    return 1
  }
  [ "$got" = "$expected" ] || {
    echo "  $*: $got, expected $expected"
    return 1
  }
}

# 中文 in UTF-8 and UCS-2BE, and in BIG5+ as in Big5.
utf8='\xe4\xb8\xad\xe6\x96\x87'
ucs2be='\x4e\x2d\x65\x87'
big5p_hex=a4a4a4e5
big5p='\xa4\xa4\xa4\xe5'
utf8_hex=e4b8ade69687

# fragment_registers FIELD: the fragment has a module line with BIG5PLUS as
# its source (FIELD 2) or target (FIELD 3).
fragment_registers() {
  awk -v f="$1" '$1 == "module" && $f == "BIG5PLUS//" { found = 1 } END { exit !found }' "$fragment"
}

# grep reads the whole list: with pipefail, one that stops at the first match
# can end iconv with SIGPIPE and fail the check.
lists_big5plus() { iconv -l | grep -w 'BIG5PLUS' >/dev/null; }
# é has no BIG5+ form; the installed transliteration library gives e.
encoding_checks() {
  check "iconv -f UTF-8 -t BIG5PLUS" converts_to "$big5p_hex" "$utf8" "$@" -f UTF-8 -t BIG5PLUS
  check "iconv -f UCS-2BE -t BIG5PLUS" converts_to "$big5p_hex" "$ucs2be" "$@" -f UCS-2BE -t BIG5PLUS
  check "iconv -f UTF-8 -t BIG5-PLUS" converts_to "$big5p_hex" "$utf8" "$@" -f UTF-8 -t BIG5-PLUS
  check "iconv -f UTF-8 -t BIG5PLUS//TRANSLIT" converts_to 63616665 'caf\xc3\xa9' \
    "$@" -f UTF-8 -t BIG5PLUS//TRANSLIT
}
decoding_checks() {
  check "iconv -f BIG5PLUS -t UTF-8" converts_to "$utf8_hex" "$big5p" "$@" -f BIG5PLUS -t UTF-8
  check "iconv -f BIG5-PLUS -t UCS-2BE" converts_to 4e2d6587 "$big5p" "$@" -f BIG5-PLUS -t UCS-2BE
}

directions="none"
if [ "$registered" = yes ]; then
  check "iconv -l lists BIG5PLUS from glibc's cache" lists_big5plus
  check "$fragment registers BIG5PLUS as a target" fragment_registers 3
  encoding_checks iconv
  directions="to BIG5PLUS"
  # The reverse direction needs a decoding step.
  if fragment_registers 2; then
    decoding_checks iconv
    directions="both ways"
  else
    echo "skip  iconv -f BIG5PLUS: $fragment registers no BIG5PLUS source"
  fi
else
  # Installed for GCONV_PATH: the adapter beside the modules, in lib/iconv.
  adapter_dir=$(sed -n 's|/gconv-modules$||p' "$work/paths")
  has_adapter() { [ -n "$adapter_dir" ] && [ -f "$adapter_dir/BIG5PLUS.so" ]; }
  check "the package has the adapter and its gconv-modules" has_adapter
  check "iconv -f UCS-2BE -t BIG5PLUS with GCONV_PATH=$adapter_dir" converts_to "$big5p_hex" \
    "$ucs2be" env GCONV_PATH="$adapter_dir" iconv -f UCS-2BE -t BIG5PLUS
  echo "skip  iconv without GCONV_PATH: the adapter is not registered with glibc"
fi

check "installed big5pconv -f UTF-8" converts_to "$big5p_hex" "$utf8" /usr/bin/big5pconv -f UTF-8
check "installed big5pconv -f UCS-2BE" converts_to "$big5p_hex" "$ucs2be" /usr/bin/big5pconv -f UCS-2BE
check "installed big5pconv -f BIG5+ -t UTF-8" converts_to "$utf8_hex" "$big5p" \
  /usr/bin/big5pconv -f BIG5+ -t UTF-8
check "installed big5pconv --missing=translit" converts_to 63616665 'caf\xc3\xa9' \
  /usr/bin/big5pconv -f UTF-8 --missing=translit
manual_reads() { gzip -dc /usr/share/man/man1/big5pconv.1.gz | grep -q '^\.TH BIG5PCONV'; }
check "the installed manual" manual_reads
chinese_manual_reads() { gzip -dc /usr/share/man/zh_TW/man1/big5pconv.1.gz | grep -q '^\.TH BIG5PCONV'; }
check "the installed Chinese manual" chinese_manual_reads
answers_in_chinese() {
  [ "$(LANGUAGE=zh_TW LC_ALL=C.UTF-8 /usr/bin/big5pconv --illegal=maybe 2>&1 | head -n 1)" = \
    "big5pconv: 「--illegal」的引數「maybe」無效" ]
}
check "installed big5pconv in Chinese, from its installed catalog" answers_in_chinese

# Debian's python3 finds the installed package without PYTHONPATH, from a
# folder outside the tree, and the package the installed modules and the
# installed transliteration library.
python_imports() {
  (cd / && env -u PYTHONPATH -u BIG5PLUS_MODULE_DIR /usr/bin/python3 -c '
import big5plus
assert big5plus.__file__.startswith("/usr/lib/python3/dist-packages/"), big5plus.__file__
assert "台灣".encode("big5plus") == b"\xa5x\xc6W"
assert b"\xa5x\xc6W".decode("big5-plus") == "台灣"
assert big5plus.encode("café", missing="translit") == b"cafe"
')
}
# Byte-compiled by the package's postinst (py3compile), before any import
# could have written the files.
python_byte_compiled() {
  local package_dir
  package_dir=$(sed -n 's|/__init__\.py$||p' "$work/paths" | grep '/big5plus$')
  ls "$package_dir"/__pycache__/__init__.cpython-*.pyc > /dev/null
}
if [ "${packages[0]}" = "$python_package" ]; then
  check "$python_package byte-compiled when installed" python_byte_compiled
  check "installed Python package: import big5plus, \"台灣\".encode(\"big5plus\")" python_imports
else
  echo "skip  the Python package: not built (ICV_PYTHON off)"
fi

# ---- Purged -------------------------------------------------------------------

purge > "$work/purge.log" 2>&1 || {
  cat "$work/purge.log"
  echo "dpkg --purge failed"
  exit 1
}
not_installed() { ! installed "$1"; }
for package in "${packages[@]}"; do
  check "dpkg no longer lists $package" not_installed "$package"
done
check "iconv -t BIG5PLUS fails after the purge" fails_to_open
python_fails_to_import() { ! (cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import big5plus' 2> /dev/null); }
check "import big5plus fails after the purge" python_fails_to_import

snapshot "$work/after"
same_as_before() { diff -u "$work/before" "$work/after"; }
check "the system is as it was" same_as_before

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures checks failed"
  exit 1
fi
echo "note: installed, iconv without GCONV_PATH: $directions; purged, system unchanged"
