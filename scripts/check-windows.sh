#!/usr/bin/env bash
# Compiles, in syntax-only mode, every source of the programs (src/varnel and
# src/tools) with the MinGW-w64 cross compiler, so that code that does not
# build for Windows fails here instead of in the Windows build. New files join
# by themselves. Nothing is linked or written.
# Usage: scripts/check-windows.sh [CXX]   (default x86_64-w64-mingw32-g++-posix)
# The -D definitions a source gets from CMake (for example the source root)
# are taken from $BUILD_DIR/compile_commands.json when that exists.
set -euo pipefail

cd "$(dirname "$0")/.."
# The posix thread model: the win32 one of GCC lacks std::thread, which
# Windows compilers (MSVC) have.
CXX="${1:-x86_64-w64-mingw32-g++-posix}"
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows: $CXX is missing; run scripts/install-deps.sh --test" >&2
  exit 1
fi

# Generated headers (every *.hpp.in) with stand-in values.
generated="$(mktemp -d)"
trap 'rm -rf "$generated"' EXIT
while IFS= read -r template; do
  header="$generated/${template#src/}"
  header="${header%.in}"
  mkdir -p "$(dirname "$header")"
  sed -e 's/@[A-Za-z_]*@/0/g' "$template" > "$header"
done < <(find src -name '*.hpp.in')

# The libraries' headers that MinGW lacks, taken from Debian's own packages:
# a syntax check needs only their declarations, which are the same for
# Windows. Only these headers are linked into one folder, searched after
# MinGW's own: /usr/include as a whole would put glibc's headers in place of
# the Windows C runtime's.
third_party="$generated/third-party"
mkdir -p "$third_party"
multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
link() {  # link SOURCE... into $third_party (missing ones are reported by the compiler)
  local source
  for source in "$@"; do
    if [ -e "$source" ] && [ ! -e "$third_party/$(basename "$source")" ]; then
      ln -s "$source" "$third_party/"
    fi
  done
}
link /usr/include/zip.h /usr/include/zipconf.h /usr/include/"$multiarch"/zipconf.h  # libzip
link /usr/include/expat.h /usr/include/expat_external.h /usr/include/"$multiarch"/expat_config.h
link /usr/include/pcre2.h
link /usr/include/unicode                                 # ICU
link /usr/include/xlsxwriter.h /usr/include/xlsxwriter
link /usr/include/nlohmann
link /usr/include/poppler/cpp/*.h                         # poppler-cpp (included without folder)
link /usr/include/tcl8.6/*.h /usr/include/X11             # Tcl/Tk and the X11 headers Tk includes
link /usr/include/zlib.h /usr/include/zconf.h             # when MinGW has no zlib of its own
# OpenSSL keeps its configuration headers in the architecture's folder.
mkdir -p "$third_party/openssl"
for header in /usr/include/openssl/*.h /usr/include/"$multiarch"/openssl/*.h; do
  [ -e "$header" ] && ln -sf "$header" "$third_party/openssl/"
done

# src/tools/wechat_qr_base64.cpp is left out: it runs on the build machine
# while the programs are built (it writes a generated source that is the same
# for every target) and never ships, so it is built for the build machine.
mapfile -t sources < <(find src/varnel src/tools -name '*.cpp' ! -path src/tools/wechat_qr_base64.cpp | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-windows: no source found" >&2
  exit 1
fi

# One response file per source with the definitions CMake gives it.
BUILD_DIR="${BUILD_DIR:-build}"
mkdir -p "$generated/definitions"
/usr/bin/python3 - "$BUILD_DIR/compile_commands.json" "$generated/definitions" "${sources[@]}" <<'PYTHON'
import json, os, shlex, sys
database, out, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
commands = {}
if os.path.exists(database):
    for entry in json.load(open(database)):
        words = entry.get("arguments") or shlex.split(entry["command"])
        commands[os.path.realpath(entry["file"])] = [w for w in words if w.startswith("-D")]
for source in sources:
    flags = commands.get(os.path.realpath(source), [])
    with open(os.path.join(out, source.replace("/", "_") + ".rsp"), "w") as f:
        f.write("\n".join(shlex.quote(flag) for flag in flags) + "\n")
PYTHON

# One compiler per core; each prints its own errors. The largest sources
# go first so that no core is left with a long one at the end.
export CXX generated third_party
mapfile -t sources < <(ls -S "${sources[@]}")
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c '
  "$CXX" -std=c++20 -fsyntax-only -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
    -Wall -Wextra -Wno-missing-field-initializers -I src -I "$generated" -idirafter "$third_party" \
    "@$generated/definitions/$(echo "$1" | tr / _).rsp" "$1" ||
  { echo "check-windows: FAILED $1" >&2; exit 1; }' check-windows || {
  echo "check-windows: a source does not compile for Windows (see above)" >&2
  exit 1
}
echo "check-windows: all ${#sources[@]} sources compile for Windows"
