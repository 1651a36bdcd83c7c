#!/bin/sh
# A staged install (DESTDIR) of the build: every installed file where it
# belongs, the adapter registered in glibc's gconv directory or laid out for
# GCONV_PATH as configured, and the staged adapter and big5pconv converting
# with the staged modules, found relative to themselves.
# With the Python package, the staged package imported by Debian's python3
# converts through the staged modules.
# Arguments: build folder, prefix, the adapter's folder below the prefix,
# whether it is registered (ON/OFF), the module folder, the source's
# gconv-modules; the package's folder below the prefix and the Python, or
# nothing without the package.
set -u
build=$1 prefix=$2 gconv_dir=$3 registered=$4 module_dir=$5 gconv_modules=$6
python_dir=${7:-} python=${8:-}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

DESTDIR=$stage cmake --install "$build" > "$stage.log" 2>&1 || {
  cat "$stage.log"
  rm -f "$stage.log"
  echo "FAIL: cmake --install"
  exit 1
}
if grep -q iconvconfig "$stage.log"; then
  fail "a staged install refreshed glibc's cache: $(grep iconvconfig "$stage.log")"
fi
rm -f "$stage.log"

root=$stage$prefix
for f in "$module_dir/UCS-2BE%BIG5+.so" "$module_dir/UTF-8%BIG5+.so" \
         "$module_dir/BIG5+%UCS-2BE.so" "$module_dir/BIG5+%UTF-8.so" \
         "$module_dir/ideoxlat.so.1" bin/big5pconv "$gconv_dir/BIG5PLUS.so" \
         share/bash-completion/completions/big5pconv share/doc/big5plus/copyright; do
  [ -f "$root/$f" ] || fail "$f not installed"
done
gzip -t "$root/share/man/man1/big5pconv.1.gz" || fail "share/man/man1/big5pconv.1.gz is no gzip file"
gzip -t "$root/share/doc/big5plus/changelog.gz" || fail "share/doc/big5plus/changelog.gz is no gzip file"
gzip -t "$root/share/man/zh_TW/man1/big5pconv.1.gz" ||
  fail "share/man/zh_TW/man1/big5pconv.1.gz is no gzip file"
[ -f "$root/share/locale/zh_TW/LC_MESSAGES/big5pconv.mo" ] ||
  fail "share/locale/zh_TW/LC_MESSAGES/big5pconv.mo not installed"

lines() { grep -E '^(alias|module)[[:space:]]' "$1"; }
if [ "$registered" = ON ]; then
  fragment=$root/$gconv_dir/gconv-modules.d/big5plus.conf
  if [ -f "$fragment" ]; then
    [ "$(lines "$fragment")" = "$(lines "$gconv_modules")" ] ||
      fail "the fragment's lines differ from gconv-modules': $(lines "$fragment")"
  else
    fail "$gconv_dir/gconv-modules.d/big5plus.conf not installed"
  fi
  [ ! -e "$root/$gconv_dir/gconv-modules" ] || fail "a gconv-modules installed over glibc's"
else
  cmp -s "$root/$gconv_dir/gconv-modules" "$gconv_modules" ||
    fail "$gconv_dir/gconv-modules is not gconv/gconv-modules"
  [ ! -e "$root/$gconv_dir/gconv-modules.d" ] || fail "a gconv-modules.d installed for GCONV_PATH"
fi

# 中文 from UCS-2BE and UTF-8 into BIG5+.
expected=a4a4a4e5
hex() { od -An -tx1 | tr -d ' \n'; }
got=$(printf '\116\055\145\207' | GCONV_PATH=$root/$gconv_dir LC_ALL=C iconv -f UCS-2BE -t BIG5PLUS | hex)
[ "$got" = "$expected" ] || fail "iconv through the staged adapter: '$got', expected $expected"
got=$(printf '\344\270\255\346\226\207' | "$root/bin/big5pconv" -f UTF-8 | hex)
[ "$got" = "$expected" ] || fail "the staged big5pconv: '$got', expected $expected"
# The staged program finds its installed catalog.
got=$(LANGUAGE=zh_TW LC_ALL=C.UTF-8 "$root/bin/big5pconv" --illegal=maybe 2>&1 | head -n 1)
[ "$got" = "big5pconv: 「--illegal」的引數「maybe」無效" ] ||
  fail "the staged big5pconv in Chinese: '$got'"

if [ -n "$python_dir" ]; then
  for f in __init__.py _location.py; do
    [ -f "$root/$python_dir/big5plus/$f" ] || fail "$python_dir/big5plus/$f not installed"
  done
  # 台灣, and the modules it loaded: the staged ones.
  got=$(env -u BIG5PLUS_MODULE_DIR PYTHONPATH="$root/$python_dir" "$python" -c '
import big5plus, sys
maps = open("/proc/self/maps").read()
print("台灣".encode("big5plus").hex(), sys.argv[1] + "/UCS-2BE%BIG5+.so" in maps)
' "$root/$module_dir" 2>&1)
  [ "$got" = "a578c657 True" ] || fail "the staged Python package: '$got'"
fi

[ "$failures" -eq 0 ] || exit 1
echo "staged install: registered=$registered, $gconv_dir, ${python_dir:-no Python package}, conversions through it pass"
