#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt already uses
# for the release's main suite (e.g. bookworm), so scripts that need a package
# source of their own never name a host. DEBIAN_MIRROR overrides it.
# Usage: scripts/debian-mirror.sh [SUITE]   (default: this machine's codename)
set -euo pipefail
if [ -n "${DEBIAN_MIRROR:-}" ]; then
  echo "$DEBIAN_MIRROR"
  exit 0
fi
suite="${1:-$(. /etc/os-release && echo "${VERSION_CODENAME:?no codename in /etc/os-release}")}"
site="$(apt-get indextargets --format '$(SITE) $(RELEASE)' 2>/dev/null |
  awk -v suite="$suite" '$2 == suite { print $1; exit }')"
if [ -z "$site" ]; then
  echo "debian-mirror: apt has no source for $suite; set DEBIAN_MIRROR" >&2
  exit 1
fi
echo "$site"
