#!/usr/bin/env bash
# The scan's figures of record, side by side, run by hand (not in CI). Every
# timed figure is the median of RUNS rounds (default 3) in which the programs
# compared take turns, pinned with taskset to CORES (default: the first two
# cores this shell may use; ONE_CORE is the first of them):
#   1. the whole check-up (varnel-scan -o) against the same check-up scripted
#      in Python (bench/python_pipeline.py, one process as a user runs it) on
#      one core and on two, with the smallest ratio of any round: on a
#      generated office tree of OFFICE_FILES files (default 2,000) at its
#      varied document lengths, on the same tree with OFFICE_KB (default 20) KB
#      of text in every office document, and on the mixed folder of real
#      fixtures below;
#   2. bytes the full scan reads (rchar of /proc/PID/io) against the folder's size;
#   3. inventory-only scan of many empty files against `find -printf`;
#   4. the outputs of an export of 100,000 records of the real shape
#      (workbooks_bench --all-outputs): report and workbooks, result file;
#   5. the re-check of a 10,000-document folder with 1 % changed against its
#      first scan, where this build has one (varnel-scan --full), and the
#      bytes it reads besides the previous result (those of the folder's
#      files apart, with strace);
#   6. peak memory of full scans of 1,000 and 10,000 large text documents.
# With REF=path/to/varnel-scan (an older build) it takes its turn in 1 and 3.
#
# Usage: bench/compare_scan.sh [BUILD_DIR] [WORK_DIR]
# PARTS=12345 picks the measures (default 12345; 6 on demand).
# Needs: scripts/install-deps.sh --bench, and BUILD_DIR built with the
# benchmarks (make_tree, workbooks_bench).
set -euo pipefail

if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 0
fi
BUILD=${1:-build}
WORK=${2:-$(mktemp -d /tmp/varnel-bench.XXXXXX)}
SCAN=$BUILD/src/varnel/varnel-scan
MAKE_TREE=$BUILD/bench/make_tree
WORKBOOKS_BENCH=$BUILD/bench/workbooks_bench
HERE=$(cd "$(dirname "$0")" && pwd)
REF=${REF:-}
PYTHON=${PYTHON:-/usr/bin/python3}  # Debian's, which has the peer's readers
RUNS=${RUNS:-3}
CORES=${CORES:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}
ONE_CORE=${ONE_CORE:-${CORES%%,*}}
INVENTORY_FILES=${INVENTORY_FILES:-100000}
OUTPUT_RECORDS=${OUTPUT_RECORDS:-100000}
RECHECK_FILES=${RECHECK_FILES:-10000}
OFFICE_FILES=${OFFICE_FILES:-2000}
OFFICE_KB=${OFFICE_KB:-20}
TEXT_FILES=${TEXT_FILES:-1000}    # generated text files in the mixed folder
REAL_COPIES=${REAL_COPIES:-80}    # copies of the 27 real documents in it
AES256=${AES256:-1}
PARTS=${PARTS:-12345}

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
mib() { awk "BEGIN{printf \"%.0f MiB\", $1 / 1024}"; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
smallest() { tr ' ' '\n' | grep . | sort -g | head -1; }

# seconds of one run of a command on the given cores (its output dropped)
seconds_on() {
  local cores=$1; shift
  local measured
  measured=$(mktemp)
  /usr/bin/time -f "%e" -o "$measured" taskset -c "$cores" "$@" >/dev/null 2>&1 || true
  tail -1 "$measured"
  rm -f "$measured"
}

# best "seconds peak-KB" of RUNS runs of a command
best() {
  local best_s="" best_kb="" s kb
  local measured
  measured=$(mktemp)
  for _ in $(seq 1 "$RUNS"); do
    /usr/bin/time -f "%e %M" -o "$measured" "$@" >/dev/null 2>&1 || true
    read -r s kb < <(tail -1 "$measured")
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then best_s=$s; best_kb=$kb; fi
  done
  rm -f "$measured"
  echo "$best_s $best_kb"
}

echo "work folder: $WORK   cores: $CORES (one core: $ONE_CORE)   rounds: $RUNS   load: $(cut -d' ' -f1-3 /proc/loadavg)"
SUMMARY=()

# 1 and 2. Mixed folder: generated Chinese text files, and copies of every
# real Word, spreadsheet, presentation and PDF fixture and sample document
# under many folders (the copies are byte-identical, so they also load the
# duplicate check).
MIXED=$WORK/mixed
if [[ $PARTS == *1* || $PARTS == *2* ]] && [ ! -d "$MIXED" ]; then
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
# One folder's check-up both ways, RUNS alternated rounds; adds its line.
checkup_rounds() {
  local label=$1 folder=$2 files one="" peer_one="" two="" peer_two="" ref_two="" r1="" r2=""
  files=$(find "$folder" -type f | wc -l)
  for _ in $(seq 1 "$RUNS"); do
    rm -rf "$WORK/out-"*
    s1=$(seconds_on "$ONE_CORE" "$SCAN" --quiet --jobs 1 -o "$WORK/out-scan1" "$folder")
    p1=$(seconds_on "$ONE_CORE" "$PYTHON" "$HERE/python_pipeline.py" "$folder" "$WORK/out-peer1")
    s2=$(seconds_on "$CORES" "$SCAN" --quiet -o "$WORK/out-scan2" "$folder")
    p2=$(seconds_on "$CORES" "$PYTHON" "$HERE/python_pipeline.py" "$folder" "$WORK/out-peer2")
    [ -z "$REF" ] || ref_two+=" $(seconds_on "$CORES" "$REF" --quiet -o "$WORK/out-ref" "$folder")"
    one+=" $s1" peer_one+=" $p1" two+=" $s2" peer_two+=" $p2"
    r1+=" $(ratio "$p1" "$s1")" r2+=" $(ratio "$p2" "$s2")"
  done
  rm -rf "$WORK/out-"*
  local m1 mp1 m2 mp2
  m1=$(median <<<"$one") mp1=$(median <<<"$peer_one") m2=$(median <<<"$two") mp2=$(median <<<"$peer_two")
  echo "check-up of $label, $files files: 1 core ${m1}s (Python ${mp1}s), 2 cores ${m2}s (Python ${mp2}s)"
  echo "  rounds, Python ÷ varnel-scan: 1 core$r1; 2 cores$r2"
  SUMMARY+=("check-up of $label against the Python pipeline: $(ratio "$mp1" "$m1")× on 1 core, $(ratio "$mp2" "$m2")× on 2 cores (smallest round: $(smallest <<<"$r1")×, $(smallest <<<"$r2")×)")
  if [ -n "$REF" ]; then
    local mr
    mr=$(median <<<"$ref_two")
    SUMMARY+=("check-up of $label against the reference build on 2 cores: ${mr}s → ${m2}s ($(ratio "$mr" "$m2")×)")
  fi
}
if [[ $PARTS == *1* ]]; then
  OFFICE=$WORK/office OFFICE_LONG=$WORK/office-${OFFICE_KB}kb
  [ -d "$OFFICE" ] || "$MAKE_TREE" "$OFFICE" --files "$OFFICE_FILES" --mix office --seed 11 >/dev/null
  [ -d "$OFFICE_LONG" ] || "$MAKE_TREE" "$OFFICE_LONG" --files "$OFFICE_FILES" --mix office --seed 11 \
                             --office-kb "$OFFICE_KB" >/dev/null
  checkup_rounds "an office tree" "$OFFICE"
  checkup_rounds "an office tree of ${OFFICE_KB} KB documents" "$OFFICE_LONG"
  checkup_rounds "the mixed folder" "$MIXED"
fi
if [[ $PARTS == *2* ]]; then
  folder_bytes=$(find "$MIXED" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
  # A parent's /proc/PID/io counts the reads of the children it has waited for.
  read_bytes=$(bash -c '"$@" >/dev/null 2>&1; sed -n "s/^rchar: //p" /proc/$$/io' _ "$SCAN" --quiet "$MIXED")
  SUMMARY+=("bytes read by a full scan: $read_bytes for a folder of $folder_bytes ($(ratio "$read_bytes" "$folder_bytes")×)")
fi

# 3. Inventory of many empty files.
INVENTORY=$WORK/inventory
if [[ $PARTS == *3* ]]; then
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
finds="" invs="" refs=""
for _ in $(seq 1 "$RUNS"); do
  finds+=" $(seconds_on "$CORES" find "$INVENTORY" -type f -printf '%p %s %T@\n')"
  invs+=" $(seconds_on "$CORES" "$SCAN" --quiet --inventory-only "$INVENTORY")"
  [ -z "$REF" ] || refs+=" $(seconds_on "$CORES" "$REF" --quiet --inventory-only "$INVENTORY")"
done
mf=$(median <<<"$finds") mi=$(median <<<"$invs")
read -r _ inv_kb < <(best "$SCAN" --quiet --inventory-only "$INVENTORY")
line="inventory of $INVENTORY_FILES files against find -printf: ${mi}s against ${mf}s ($(ratio "$mi" "$mf")×), peak $(mib "$inv_kb")"
[ -z "$REF" ] || line+="; reference build $(median <<<"$refs")s ($(ratio "$(median <<<"$refs")" "$mf")×)"
SUMMARY+=("$line")
fi

# 4. The outputs of an export.
if [[ $PARTS == *4* ]]; then
  outputs=$(taskset -c "$CORES" "$WORKBOOKS_BENCH" --records "$OUTPUT_RECORDS" --export-only --all-outputs \
              --out "$WORK/outputs")
  echo "$outputs" | sed 's/^/  /'
  SUMMARY+=("outputs of $OUTPUT_RECORDS records: $(echo "$outputs" | grep -E '^(export_scan_result|result file)' | tr '\n' ' ')")
fi

# 5. The incremental re-check: a folder checked up once, 1 % of its files
# changed, then checked up again with --compare in rounds that alternate
# with a first check-up of the same folder.
if [[ $PARTS == *5* ]]; then
  if "$SCAN" --help 2>&1 | grep -q -- '--full'; then
    RECHECK=$WORK/recheck
    [ -d "$RECHECK" ] || "$MAKE_TREE" "$RECHECK" --files "$RECHECK_FILES" --mix office >/dev/null
    rm -rf "$WORK/first" "$WORK/again" "$WORK/fresh"
    # A file written in the second before a check-up is read again by the
    # next one whatever its time says: let the new tree's files age past it.
    sleep 2
    "$SCAN" --quiet -o "$WORK/first" "$RECHECK" >/dev/null 2>&1
    # 1 % of the files changed: a line appended to every hundredth text
    # file, every hundredth other file given a new time (read again all the same).
    find "$RECHECK" -type f | sort | awk 'NR % 100 == 1' | while read -r f; do
      case $f in *.txt | *.md) echo "改动" >>"$f" ;; *) touch "$f" ;; esac
    done
    firsts="" agains=""
    for _ in $(seq 1 "$RUNS"); do
      firsts+=" $(seconds_on "$CORES" "$SCAN" --quiet -o "$WORK/fresh" "$RECHECK")"
      agains+=" $(seconds_on "$CORES" "$SCAN" --quiet --compare "$WORK/first" -o "$WORK/again" "$RECHECK")"
    done
    first=$(median <<<"$firsts") again=$(median <<<"$agains")
    folder_bytes=$(find "$RECHECK" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
    previous_bytes=$(find "$WORK/first" -maxdepth 1 -type f \( -name '体检结果.json' -o -name '体检缓存.bin' \) -printf '%s\n' |
                     awk '{s += $1} END {print s}')
    read_bytes=$(bash -c '"$@" >/dev/null 2>&1; sed -n "s/^rchar: //p" /proc/$$/io' _ \
                 "$SCAN" --quiet --compare "$WORK/first" -o "$WORK/again" "$RECHECK")
    besides=$((read_bytes - previous_bytes))
    # Of those, the bytes read from the folder's own files (the rest are the
    # outputs' temporary files and what the libraries load).
    folder_read=""
    if command -v strace >/dev/null; then
      strace -f -qq -e trace=read,pread64 -y -o "$WORK/reads" \
        "$SCAN" --quiet --compare "$WORK/first" -o "$WORK/again" "$RECHECK" >/dev/null 2>&1
      folder_read=$(awk -v root="$RECHECK/" 'index($0, "<" root) && match($0, /= [0-9]+$/) {s += substr($0, RSTART + 2)}
                                             END {print s + 0}' "$WORK/reads")
      rm -f "$WORK/reads"
    fi
    SUMMARY+=("re-check of $RECHECK_FILES files with 1 % changed: ${again}s against the first scan's ${first}s ($(ratio "$again" "$first")×)")
    SUMMARY+=("re-check reads $besides bytes besides the previous result ($previous_bytes) for a folder of $folder_bytes ($(ratio "$besides" "$folder_bytes")×)${folder_read:+, $folder_read of them from its files ($(ratio "$folder_read" "$folder_bytes")×)}")
  else
    SUMMARY+=("re-check: this build has no incremental re-check (no varnel-scan --full)")
  fi
fi

# 6. Peak memory with many large documents: 50 distinct 1 MB texts, linked
# under as many names as needed (each name is read as a document of its own).
LARGE=$WORK/large
if [[ $PARTS == *6* ]]; then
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
  SUMMARY+=("$line")
done
fi

echo
echo "ratios:"
for line in "${SUMMARY[@]}"; do echo "  $line"; done
