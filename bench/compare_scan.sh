#!/usr/bin/env bash
# Side-by-side figures for the folder scan, run by hand (not in CI):
#   1. full scan of a mixed folder on 1 thread and on every core, and the
#      Python peer (bench/peer_scan.py) on the same folder;
#   2. inventory-only scan of many empty files against `find`;
#   3. peak memory of full scans of 1,000 and 10,000 large text documents.
# Every figure is the best of three warm runs (one run for the large folders). With REF=path/to/varnel-scan
# (an older build) its figures are measured in the same run.
#
# Usage: bench/compare_scan.sh [BUILD_DIR] [WORK_DIR]
# Needs: scripts/install-deps.sh --bench, and BUILD_DIR built with the
# benchmarks (make_tree).
set -euo pipefail

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 0
fi
BUILD=${1:-build}
WORK=${2:-$(mktemp -d /tmp/varnel-bench.XXXXXX)}
SCAN=$BUILD/src/varnel/varnel-scan
MAKE_TREE=$BUILD/bench/make_tree
HERE=$(cd "$(dirname "$0")" && pwd)
REF=${REF:-}
PYTHON=${PYTHON:-/usr/bin/python3}  # Debian's, which has the peer's readers
INVENTORY_FILES=${INVENTORY_FILES:-100000}
TEXT_FILES=${TEXT_FILES:-1000}    # generated text files in the mixed folder
REAL_COPIES=${REAL_COPIES:-80}    # copies of the 27 real documents in it
AES256=${AES256:-1}
PARTS=${PARTS:-123}                # which of the three measures to run

# best "seconds peak-KB" of three runs of a command
best() {
  local best_s="" best_kb="" s kb
  local measured
  measured=$(mktemp)
  for _ in $(seq 1 "${RUNS:-3}"); do
    /usr/bin/time -f "%e %M" -o "$measured" "$@" >/dev/null 2>&1 || true
    read -r s kb < <(tail -1 "$measured")
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; best_kb=$kb; fi
  done
  rm -f "$measured"
  echo "$best_s $best_kb"
}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.0f MiB\", $1 / 1024}"; }

echo "work folder: $WORK   cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)"

# 1. Mixed folder: generated Chinese text files, and copies of every real
# Word, spreadsheet, presentation and PDF fixture and sample document under
# many folders (the copies are byte-identical, so they also load the
# duplicate check).
MIXED=$WORK/mixed
if [[ $PARTS == *1* ]]; then
if [ ! -d "$MIXED" ]; then
  "$MAKE_TREE" "$MIXED/文本" --files "$TEXT_FILES" --text-only >/dev/null
  for i in $(seq 1 "$REAL_COPIES"); do
    mkdir -p "$MIXED/部门$((i % 7))/项目$i"
    cp "$HERE"/../tests/fixtures/office/* "$HERE"/../tests/fixtures/pdf/* "$MIXED/部门$((i % 7))/项目$i/"
    # Poppler spends ~20 ms deriving the key of each AES-256 PDF, which no
    # reader of ours can change; AES256=0 leaves those two fixtures out.
    [ "$AES256" = 1 ] || rm -f "$MIXED/部门$((i % 7))/项目$i"/encrypted_owner_only.pdf \
                              "$MIXED/部门$((i % 7))/项目$i"/encrypted_user_password.pdf
    cp -r "$HERE/../examples/sample-documents" "$MIXED/部门$((i % 7))/项目$i/样例"
  done
fi
files=$(find "$MIXED" -type f | wc -l)
read -r one one_kb < <(best "$SCAN" --quiet --jobs 1 "$MIXED")
read -r all all_kb < <(best "$SCAN" --quiet "$MIXED")
read -r peer _ < <(best "$PYTHON" "$HERE/peer_scan.py" "$MIXED")
echo "full scan, $files files: 1 thread ${one}s, $(nproc) threads ${all}s" \
     "(speed-up $(ratio "$one" "$all")×), peak $(mib "$one_kb") / $(mib "$all_kb")"
echo "  Python peer ${peer}s: varnel-scan is $(ratio "$peer" "$all")× faster"
if [ -n "$REF" ]; then
  read -r ref ref_kb < <(best "$REF" --quiet "$MIXED")
  echo "  reference build ${ref}s, peak $(mib "$ref_kb"): this build is $(ratio "$ref" "$all")× faster"
fi

fi

# 2. Inventory of many empty files.
INVENTORY=$WORK/inventory
if [[ $PARTS == *2* ]]; then
if [ ! -d "$INVENTORY" ]; then
  python3 - "$INVENTORY" "$INVENTORY_FILES" <<'EOF'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
for n in range(total):
    folder = os.path.join(root, f"部门{n // 20000}", f"项目{n // 200}")
    if n % 200 == 0:
        os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, f"文件{n}_报告.docx" if n % 3 else f"记录{n}.txt"), "w").close()
EOF
fi
read -r find_s _ < <(best find "$INVENTORY" -type f -printf '%s %T@\n')
read -r inv inv_kb < <(best "$SCAN" --quiet --inventory-only "$INVENTORY")
read -r inv_json _ < <(best "$SCAN" --quiet --inventory-only --json /dev/null "$INVENTORY")
echo "inventory, $INVENTORY_FILES files: find ${find_s}s, varnel-scan ${inv}s" \
     "($(ratio "$inv" "$find_s")× find), with --json ${inv_json}s, peak $(mib "$inv_kb")"
if [ -n "$REF" ]; then
  read -r ref ref_kb < <(best "$REF" --quiet --inventory-only "$INVENTORY")
  echo "  reference build ${ref}s ($(ratio "$ref" "$find_s")× find), peak $(mib "$ref_kb")"
fi

fi

# 3. Peak memory with many large documents: 50 distinct 1 MB texts, linked
# under as many names as needed (each name is read as a document of its own).
LARGE=$WORK/large
if [[ $PARTS == *3* ]]; then
if [ ! -d "$LARGE/texts" ]; then
  "$MAKE_TREE" "$LARGE/texts" --files 50 --text-only --text-kb 1024 >/dev/null
fi
mapfile -t texts < <(find "$LARGE/texts" -type f | sort)
for count in 1000 10000; do
  folder=$LARGE/$count
  if [ ! -d "$folder" ]; then
    for ((n = 0; n < count; n++)); do
      [ $((n % 500)) -eq 0 ] && mkdir -p "$folder/$((n / 500))"
      ln "${texts[n % ${#texts[@]}]}" "$folder/$((n / 500))/文档$n.txt"
    done
  fi
  read -r s kb < <(RUNS=1 best "$SCAN" --quiet "$folder")
  line="full scan, $count documents of ~1 MB text: ${s}s, peak $(mib "$kb")"
  if [ -n "$REF" ] && [ "$count" -le 1000 ]; then
    read -r rs rkb < <(RUNS=1 best "$REF" --quiet "$folder")
    line+="; reference build ${rs}s, peak $(mib "$rkb")"
  fi
  echo "$line"
done
fi
