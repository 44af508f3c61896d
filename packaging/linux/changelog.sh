#!/bin/sh
# Writes the Debian package's /usr/share/doc/varnel/changelog.gz: the
# project's history, one line per change with its date, newest first, from
# the git repository of SOURCE_DIR (a source tree without one gets a single
# line). The file is rewritten only when its text changes.
# Usage: changelog.sh OUTPUT.gz VERSION SOURCE_DIR
set -eu
output="$1" version="$2" source="$3"
text="$output.txt"
{
  printf 'Varnel %s\n\n' "$version"
  if ! git -C "$source" log --no-merges --date=short --format='%ad  %s' 2>/dev/null; then
    printf 'This source tree holds no history.\n'
  fi
} >"$text.part"
if [ -f "$output" ] && [ -f "$text" ] && cmp -s "$text" "$text.part"; then
  rm -f "$text.part"
  exit 0
fi
mv "$text.part" "$text"
gzip -9n -c "$text" >"$output.part"
mv "$output.part" "$output"
