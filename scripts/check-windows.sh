#!/usr/bin/env bash
# Compiles, in syntax-only mode, every source under src/varnel that has a
# Windows branch (mentions _WIN32) with the MinGW-w64 cross compiler, so that a
# mistake in a Windows branch fails here instead of on a user's machine.
# New files join by themselves. Nothing is linked or written.
# Usage: scripts/check-windows.sh [CXX]   (default x86_64-w64-mingw32-g++-posix)
# The -D definitions a source gets from CMake (for example the source root)
# are taken from $BUILD_DIR/compile_commands.json when that exists.
set -euo pipefail

cd "$(dirname "$0")/.."
# The posix thread model: the win32 one of GCC lacks std::thread, which
# Windows compilers (MSVC) have.
CXX="${1:-x86_64-w64-mingw32-g++-posix}"
if ! command -v "$CXX" >/dev/null 2>&1; then
  echo "check-windows: $CXX is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

# Generated headers (every *.hpp.in) with stand-in values, and Debian's Tcl/Tk
# and X11 headers, which are the same on Windows: only declarations matter to
# a syntax check. They are searched after MinGW's own headers.
generated="$(mktemp -d)"
trap 'rm -rf "$generated"' EXIT
while IFS= read -r template; do
  header="$generated/${template#src/}"
  header="${header%.in}"
  mkdir -p "$(dirname "$header")"
  sed -e 's/@[A-Za-z_]*@/0/g' "$template" > "$header"
done < <(find src -name '*.hpp.in')
mkdir -p "$generated/third-party"
for header in /usr/include/tcl8.6/*.h; do
  ln -s "$header" "$generated/third-party/"
done
ln -s /usr/include/X11 "$generated/third-party/X11"

mapfile -t sources < <(grep -rl --include='*.cpp' '_WIN32' src/varnel | sort)
if [ ${#sources[@]} -eq 0 ]; then
  echo "check-windows: no source with a Windows branch found" >&2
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

# One compiler per core; each prints its own errors.
export CXX generated
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c '
  "$CXX" -std=c++20 -fsyntax-only -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE \
    -Wall -Wextra -Wno-missing-field-initializers -I src -I "$generated" -idirafter "$generated/third-party" \
    "@$generated/definitions/$(echo "$1" | tr / _).rsp" "$1" ||
  { echo "check-windows: FAILED $1" >&2; exit 1; }' check-windows || {
  echo "check-windows: a Windows branch does not compile (see above)" >&2
  exit 1
}
echo "check-windows: ${#sources[@]} sources with Windows branches compile for Windows"
