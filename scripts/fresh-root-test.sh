#!/usr/bin/env bash
# The way in on a new machine, tried in Debian roots that hold nothing earlier
# work installed by hand:
#   1. a minbase root (debootstrap, cached between runs outside the work tree)
#      given only make and git, this machine's apt sources and its CA
#      certificates (without them such a root reaches no package source);
#   2. the commit under test cloned into it, then `make test` and
#      `make package` there, as the README says;
#   3. the .deb installed into a second such root without recommendations
#      (the README's lean command): the programs, xdg-open, the manual pages
#      and /usr/share/doc/varnel are there, and the installed varnel-scan
#      scans the sample documents.
# Needs root and the package sources. Only committed work is tested.
# Usage: scripts/fresh-root-test.sh [COMMIT]    (default: HEAD)
#   FRESH_ROOT_JOBS (default 6) is passed to make as JOBS;
#   FRESH_ROOT_CACHE (default /var/cache/varnel-fresh-root) keeps the root;
#   FRESH_ROOT_KEEP=1 leaves the two roots in place for a look afterwards.
set -euo pipefail

cd "$(dirname "$0")/.."
project="$PWD"
commit="$(git rev-parse --verify "${1:-HEAD}^{commit}")"
jobs="${FRESH_ROOT_JOBS:-6}"
suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
cache="${FRESH_ROOT_CACHE:-/var/cache/varnel-fresh-root}"
base="$cache/$suite-minbase.tar"

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-test: debootstrap and chroot need root" >&2
  exit 1
fi
command -v debootstrap >/dev/null || { echo "fresh-root-test: run scripts/install-deps.sh --fresh-root" >&2; exit 1; }
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "fresh-root-test: note: uncommitted changes are not tested" >&2
fi

work="$(mktemp -d /var/tmp/varnel-fresh-root.XXXXXX)"
mounted=()
cleanup() {
  local still_mounted=0
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    if mountpoint -q "${mounted[i]}"; then still_mounted=1; fi
  done
  # Never delete through a mount still in place (/dev and /proc are bound).
  if [ "$still_mounted" -eq 0 ] && [ "${FRESH_ROOT_KEEP:-0}" != 1 ]; then
    rm -rf "$work"
  else
    echo "fresh-root-test: left $work" >&2
  fi
}
trap cleanup EXIT

started=$SECONDS
stage() { echo "== [$((SECONDS - started)) s] $*"; }

# The cached minbase root, made once per suite.
if [ ! -s "$base" ]; then
  mirror="$(scripts/debian-mirror.sh "$suite")"
  stage "debootstrap --variant=minbase $suite from $mirror (cached as $base)"
  mkdir -p "$cache"
  if ! debootstrap --variant=minbase "$suite" "$work/debootstrap" "$mirror" >"$work/debootstrap.log" 2>&1; then
    tail -n 20 "$work/debootstrap.log" >&2
    exit 1
  fi
  tar -C "$work/debootstrap" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf "$work/debootstrap"
fi

# A new root from the cache, with this machine's package sources and CA
# certificates, mounted for chroot.
new_root() {
  local root="$1"
  mkdir -p "$root"
  tar -C "$root" -xf "$base"
  rm -f "$root/etc/apt/sources.list"
  rm -rf "$root/etc/apt/sources.list.d"
  mkdir -p "$root/etc/apt/sources.list.d"
  if [ -f /etc/apt/sources.list ]; then cp /etc/apt/sources.list "$root/etc/apt/"; fi
  find /etc/apt/sources.list.d -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) \
    -exec cp {} "$root/etc/apt/sources.list.d/" \;
  mkdir -p "$root/etc/ssl" "$root/usr/local/share"
  cp -a /etc/ssl/certs "$root/etc/ssl/"
  if [ -d /usr/local/share/ca-certificates ]; then
    cp -a /usr/local/share/ca-certificates "$root/usr/local/share/"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
  mount --bind /dev "$root/dev" && mounted+=("$root/dev")
  mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
  # Chromium keeps its shared memory here.
  mount --bind /dev/shm "$root/dev/shm" && mounted+=("$root/dev/shm")
}

# Runs a command in a root as a login there would: root's home, a plain PATH,
# no variables of this session but the CA bundle's (this machine's clients
# are pointed at it the same way).
in_root() {
  local root="$1"
  shift
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb \
    ${SSL_CERT_FILE:+SSL_CERT_FILE=$SSL_CERT_FILE} ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS} \
    "$@"
}

build_root="$work/build-root"
stage "build root: make and git only, then commit $(git log -1 --format='%h %s' "$commit" | cut -c1-70)"
new_root "$build_root"
in_root "$build_root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make git >/dev/null'
git clone -q --no-local "$project" "$build_root/root/varnel"
git -C "$build_root/root/varnel" checkout -q --detach "$commit"

stage "make test JOBS=$jobs in the build root (log: $work/make-test.log)"
if ! in_root "$build_root" sh -c "cd /root/varnel && make test JOBS=$jobs" >"$work/make-test.log" 2>&1; then
  tail -n 60 "$work/make-test.log"
  echo "fresh-root-test: make test failed in the fresh root" >&2
  FRESH_ROOT_KEEP=1
  exit 1
fi
grep -E 'tests passed|tests failed' "$work/make-test.log" | sed 's/^/   /'

stage "make package JOBS=$jobs in the build root"
if ! in_root "$build_root" sh -c "cd /root/varnel && make package JOBS=$jobs" >"$work/make-package.log" 2>&1; then
  tail -n 40 "$work/make-package.log"
  echo "fresh-root-test: make package failed in the fresh root" >&2
  FRESH_ROOT_KEEP=1
  exit 1
fi
deb="$(ls "$build_root"/root/varnel/build/packages/varnel_*.deb)"
echo "   $(basename "$deb"): $(dpkg-deb --field "$deb" Depends)"

install_root="$work/install-root"
stage "install root: apt-get install --no-install-recommends ./$(basename "$deb")"
new_root "$install_root"
cp "$deb" "$install_root/tmp/"
cp -r "$project/examples/sample-documents" "$install_root/tmp/samples"
in_root "$install_root" sh -c "apt-get update -qq && cd /tmp && DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends ./$(basename "$deb")" >"$work/install.log" 2>&1 ||
  { tail -n 30 "$work/install.log"; exit 1; }
grep -E 'newly installed|^Need to get|disk space' "$work/install.log" | sed 's/^/   /'
for program in varnel varnel-scan xdg-open; do
  in_root "$install_root" sh -c "command -v $program" >/dev/null ||
    { echo "fresh-root-test: the installed package left $program missing" >&2; exit 1; }
done
for file in man/man1/varnel.1.gz man/man1/varnel-scan.1.gz doc/varnel/copyright doc/varnel/changelog.gz; do
  [ -s "$install_root/usr/share/$file" ] || { echo "fresh-root-test: the package installed no /usr/share/$file" >&2; exit 1; }
done
grep -qx 'StartupWMClass=Varnel' "$install_root/usr/share/applications/varnel.desktop" ||
  { echo "fresh-root-test: the desktop entry names no StartupWMClass" >&2; exit 1; }

stage "the installed varnel-scan -o /tmp/out /tmp/samples"
in_root "$install_root" varnel-scan --version
in_root "$install_root" varnel-scan -o /tmp/out /tmp/samples
for name in "Varnel报告.html" "文档整改清单.xlsx" "完整文档台账.xlsx"; do
  [ -s "$install_root/tmp/out/$name" ] || { echo "fresh-root-test: the scan did not write $name" >&2; exit 1; }
done
stage "fresh-root-test: passed (commit $(git rev-parse --short "$commit"))"
