#!/bin/sh
# Writes the Debian package's /usr/share/doc/varnel/copyright: Varnel's own
# notice, then the copyright file of every Debian package whose library the
# programs link (directly or through another library, as ldd lists them),
# of the extension they load at run time (tkdnd) and of the header-only
# library compiled into them (nlohmann-json), each as installed on the build
# machine.
# Usage: copyright.sh OUTPUT VERSION PROGRAM...
set -eu
output="$1" version="$2"
shift 2

package_of() {  # the package that installed a file (usr-merged paths tried both ways)
  for candidate in "$1" "$(readlink -f "$1")" "${1#/usr}" "/usr$1"; do
    found="$(dpkg-query -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1)" || true
    if [ -n "$found" ]; then echo "$found"; return 0; fi
  done
  echo "copyright.sh: no package holds $1" >&2
  return 1
}

packages="$(
  for program in "$@"; do
    ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
  done | sort -u | while read -r library; do package_of "$library"; done
  echo tkdnd
  echo nlohmann-json3-dev
)"

{
  cat <<HEADER
Varnel $version

Varnel's own code and its assets: Copyright Varnel.

Varnel is linked with, loads or contains code of the libraries of the Debian
packages below; each section is that package's copyright file, with the
licence under which it is used.
HEADER
  for package in $(printf '%s\n' "$packages" | sort -u); do
    file="/usr/share/doc/$package/copyright"
    if [ ! -f "$file" ]; then
      file="$(dpkg-query -L "$package" | grep '/copyright$' | head -n 1)"
    fi
    [ -f "$file" ] || { echo "copyright.sh: $package has no copyright file" >&2; exit 1; }
    printf '\n%s\n%s (%s)\n%s\n\n' \
      "==============================================================================" \
      "$package" "$(dpkg-query -W -f='${Version}' "$package")" \
      "=============================================================================="
    cat "$file"
  done
} >"$output.part"
mv "$output.part" "$output"
