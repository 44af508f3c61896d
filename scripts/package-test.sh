#!/usr/bin/env bash
# Installs the built Debian package the way a user would
# (apt-get install ./varnel_*.deb) and runs what it installed:
#   1. varnel-scan --version
#   2. a scan of examples/sample-documents with -o into a fresh folder, which
#      must hold the report and both workbooks afterwards
#   3. when the package holds the window program: varnel under Xvfb, long
#      enough for a screenshot of the screen.
# It installs into a clean Debian root made by debootstrap when that works
# (it needs root and the network); otherwise into this machine, with the build
# tree kept off PATH, removing the package again afterwards.
# Usage: scripts/package-test.sh [DIR-WITH-DEB] [OUTPUT-DIR]
#   OUTPUT-DIR (default: a temporary folder) keeps the scan outputs and the
#   screenshot. VARNEL_PACKAGE_ROOT=host skips debootstrap.
set -euo pipefail

cd "$(dirname "$0")/.."
project="$PWD"
deb_dir="${1:-build/packages}"
keep="${2:-}"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
mirror="$(scripts/debian-mirror.sh "$suite")"
window_seconds="${WINDOW_SECONDS:-8}"

deb="$(ls -t "$deb_dir"/varnel_*.deb 2>/dev/null | head -n 1 || true)"
if [ -z "$deb" ]; then
  echo "package-test: no varnel_*.deb in $deb_dir; run make package" >&2
  exit 1
fi
deb="$(realpath "$deb")"
if [ "$(id -u)" -ne 0 ]; then
  echo "package-test: installing a package needs root" >&2
  exit 1
fi

work="$(mktemp -d /var/tmp/varnel-package-test.XXXXXX)"
out="${keep:-$work/out}"
mkdir -p "$out"
out="$(realpath "$out")"
root=""
mounted=()
installed_here=0
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  local still_mounted=0
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    if mountpoint -q "${mounted[i]}"; then still_mounted=1; fi
  done
  if [ "$installed_here" -eq 1 ]; then
    echo "== removing the package from this machine"
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq varnel >/dev/null || true
  fi
  # Never delete through a mount that is still in place (the bind mount shows
  # this machine's X sockets).
  if [ "$still_mounted" -eq 0 ]; then rm -rf "$work"; else echo "package-test: left $work (still mounted)" >&2; fi
}
trap cleanup EXIT

echo "== package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb --contents "$deb" | awk '{print "   " $NF}'

# Runs a command as an installed program sees the system: in the clean root,
# or here with only the system's folders on PATH.
run_installed() {
  if [ -n "$root" ]; then
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
      ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
  else
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" LANG=C.UTF-8 \
      ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
  fi
}

make_root() {
  command -v debootstrap >/dev/null 2>&1 || { echo "   debootstrap is missing"; return 1; }
  root="$work/root"
  echo "== debootstrap $suite from $mirror into $root (minbase)"
  if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1; then
    echo "   debootstrap failed:"; tail -n 5 "$work/debootstrap.log" | sed 's/^/   /'
    root=""
    return 1
  fi
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mkdir -p "$root/dev/pts"
  mount -t devpts devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounted+=("$root/tmp/.X11-unix")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  return 0
}

if [ "${VARNEL_PACKAGE_ROOT:-}" != host ] && make_root; then
  cp "$deb" "$root/tmp/"
  mkdir -p "$root/tmp/samples" "$root/tmp/out"
  cp -r "$project/examples/sample-documents/." "$root/tmp/samples/"
  echo "== apt-get install ./$(basename "$deb") in the clean root"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "./tmp/$(basename "$deb")" | tail -n 3
  samples=/tmp/samples
  scan_out=/tmp/out
  host_out="$root/tmp/out"
else
  echo "== installing into this machine (build tree kept off PATH)"
  if dpkg-query -W -f='${Status}' varnel 2>/dev/null | grep -q 'install ok installed'; then
    echo "package-test: a varnel package is already installed here; remove it first" >&2
    exit 1
  fi
  installed_here=1
  (cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
     "./$(basename "$deb")" | tail -n 3)
  samples="$project/examples/sample-documents"
  scan_out="$out/scan"
  host_out="$scan_out"
fi

echo "== which varnel-scan: $(run_installed sh -c 'command -v varnel-scan')"
run_installed sh -c 'command -v varnel-scan' | grep -qx /usr/bin/varnel-scan
echo "== varnel-scan --version"
run_installed varnel-scan --version

echo "== varnel-scan -o $scan_out $samples"
run_installed varnel-scan -o "$scan_out" "$samples"
for name in "Varnel报告.html" "文档整改清单.xlsx" "完整文档台账.xlsx"; do
  if [ ! -s "$host_out/$name" ]; then
    echo "package-test: the scan did not write $name" >&2
    exit 1
  fi
done
if [ "$host_out" != "$out/scan" ]; then cp -r "$host_out" "$out/scan"; fi
echo "   the three outputs exist: $(cd "$out/scan" && ls | tr '\n' ' ')"

if run_installed sh -c 'command -v varnel' >/dev/null; then
  echo "== varnel under Xvfb for ${window_seconds} s"
  display=":$((90 + RANDOM % 100))"
  Xvfb "$display" -screen 0 1280x1000x24 -nolisten tcp -ac >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  sleep 1
  export DISPLAY="$display"
  run_installed varnel >"$work/varnel.log" 2>&1 &
  window_pid=$!
  sleep "$window_seconds"
  if ! kill -0 "$window_pid" 2>/dev/null; then
    echo "package-test: varnel ended before the screenshot:" >&2
    cat "$work/varnel.log" >&2
    exit 1
  fi
  if command -v import >/dev/null 2>&1; then
    import -display "$display" -window root "$out/window.png"
  else
    xwd -display "$display" -root -silent | convert xwd:- "$out/window.png"
  fi
  kill "$window_pid" 2>/dev/null || true
  wait "$window_pid" 2>/dev/null || true
  echo "   screenshot: $out/window.png"
else
  echo "== the package holds no varnel window program; no screenshot"
fi
echo "package-test: passed"
