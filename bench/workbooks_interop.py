#!/usr/bin/python3
"""Opens both workbooks of real scans with LibreOffice Calc and checks what it reads.

Not part of CI: it needs LibreOffice (scripts/install-deps.sh --interop).

Usage: bench/workbooks_interop.py VARNEL_SCAN [SAMPLE_FOLDER] [--keep DIR]

Two scans are made: of SAMPLE_FOLDER (examples/sample-documents by default)
and of a small folder of awkwardly named files (a literal "_x0041_", a name
that looks like a formula). Every sheet of both workbooks of each scan is
converted to CSV by `soffice --headless --convert-to csv`, one file per
sheet, and a few cells are compared with the JSON result of the same scan.
Exits 1 when a check fails, 2 when LibreOffice is missing.
"""

import csv
import datetime
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
RECTIFICATION = "文档整改清单.xlsx"
INVENTORY = "完整文档台账.xlsx"
# Text CSV in UTF-8 (76), comma-separated, quoted text, cells as shown, and
# every sheet into a file of its own (the last field, -1).
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"

failures = []


def check(condition, what):
    print(("ok    " if condition else "FAIL  ") + what)
    if not condition:
        failures.append(what)


def convert(workbook, out_dir, profile):
    """Every sheet of `workbook` as rows of texts, by sheet name."""
    out_dir.mkdir(parents=True, exist_ok=True)
    command = ["soffice", f"-env:UserInstallation={profile.as_uri()}", "--headless",
               "--convert-to", CSV_FILTER, "--outdir", str(out_dir), str(workbook)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    check(done.returncode == 0, f"soffice converts {workbook.name} (exit {done.returncode})")
    if done.returncode != 0:
        print(done.stdout, done.stderr, file=sys.stderr)
    sheets = {}
    prefix = workbook.stem + "-"
    for path in sorted(out_dir.glob(prefix + "*.csv")):
        with open(path, newline="", encoding="utf-8") as handle:
            sheets[path.stem[len(prefix):]] = list(csv.reader(handle))
    return sheets


def cell(rows, name):
    """The text of cell `name` ("B4"); "" when beyond the data."""
    column = ord(name[0]) - ord("A")
    row = int(name[1:]) - 1
    if row >= len(rows) or column >= len(rows[row]):
        return ""
    return rows[row][column]


def safe_text(value):
    return "'" + value if value[:1] in ("=", "+", "-", "@") else value


def check_scan(varnel_scan, folder, work, profile, label):
    print(f"== {label}: {folder}")
    out = work / label
    json_path = work / (label + ".json")
    done = subprocess.run([varnel_scan, "--quiet", "--json", str(json_path), "-o", str(out), str(folder)],
                          capture_output=True, text=True, timeout=600)
    check(done.returncode == 0, f"varnel-scan of {label} (exit {done.returncode})")
    if done.returncode != 0:
        print(done.stderr, file=sys.stderr)
        return
    result = json.loads(json_path.read_text(encoding="utf-8"))
    records = result["records"]
    problems = [r for r in records if r["issues"]]

    rect = convert(out / RECTIFICATION, work / (label + "-csv"), profile)
    check(sorted(rect) == ["整改概览", "整改清单"], f"rectification sheets {sorted(rect)}")
    overview, listing = rect.get("整改概览", []), rect.get("整改清单", [])
    check(cell(overview, "A1") == "文档整改清单", "overview A1 title")
    check(cell(overview, "B4") == str(len(problems)), f"overview B4 = {len(problems)} problem records")
    high = sum(1 for r in problems if r["priority"] == "优先处理")
    check(cell(overview, "D4") == str(high), f"overview D4 = {high} high-priority records")
    check(cell(overview, "E4") == f"共盘点 {len(records):,} 份", "overview E4 count with separators")
    counts = [cell(overview, f"B{row}") for row in (7, 8, 9)]
    check(sum(int(c or -1) for c in counts) == len(problems), f"overview B7:B9 {counts} add up to B4")
    check(listing[:1] == [["文件名称", "所在位置", "当前情况", "发现的问题", "建议怎么处理", "处理顺序", "建议知识库"]],
          "list header row")
    shown = [(row[0], row[1], row[2], row[5]) for row in listing[1:]]
    expected = [(safe_text(r["file_name"]), safe_text(r["relative_path"]), r["use_status"], r["priority"])
                for r in problems]
    check(shown == expected, f"list rows: {len(shown)} shown, {len(expected)} problem records")

    inv = convert(out / INVENTORY, work / (label + "-csv"), profile)
    check(sorted(inv) == ["完整文档台账"], f"inventory sheets {sorted(inv)}")
    sheet = inv.get("完整文档台账", [])
    check(cell(sheet, "A1") == "完整文档台账", "inventory A1 title")
    check(f"共 {len(records):,} 份资料" in cell(sheet, "A2"), "inventory subtitle count")
    check(cell(sheet, "D4") == "文件大小（MB）", "inventory header D4")
    check(len(sheet) == 4 + len(records), f"inventory: {len(sheet) - 4} data rows for {len(records)} records")
    for index, record in enumerate(records):
        name = cell(sheet, f"A{5 + index}")
        size = f"{record['size_bytes'] / 1048576:.2f} MB"
        # The local wall-clock time of the record, offset dropped, to the minute.
        when = datetime.datetime.fromisoformat(record["modified_at"]).strftime("%Y-%m-%d %H:%M")
        got = (name, cell(sheet, f"D{5 + index}"), cell(sheet, f"E{5 + index}"), cell(sheet, f"F{5 + index}"))
        want = (safe_text(record["file_name"]), size, when, record["use_status"])
        check(got == want, f"inventory row {5 + index}: {got}" + ("" if got == want else f" expected {want}"))


def make_awkward_folder(folder):
    folder.mkdir(parents=True)
    texts = {
        # Readers decode "_xHHHH_" (LibreOffice at least those of control
        # characters and of "_"); the names must still read as typed.
        "_x0041_说明.txt": "报销流程说明：先填写申请单，再提交部门负责人审批。",
        "_x0001_备忘.txt": "会议备忘：下周一上午召开项目例会。",
        "版本_x005F_草稿.txt": "制度草稿，待审批后发布。",
        "=SUM(A1)清单.txt": "物品清单，请勿外传。",
        "普通_x41_文件.txt": "这是一份普通文件的正文内容。",
    }
    for name, text in texts.items():
        (folder / name).write_text(text * 20, encoding="utf-8")


def main():
    args = sys.argv[1:]
    keep = None
    if "--keep" in args:
        at = args.index("--keep")
        keep = pathlib.Path(args[at + 1])
        del args[at:at + 2]
    if not args or args[0] in ("-h", "--help"):
        print(__doc__)
        return 0 if args else 2
    varnel_scan = args[0]
    sample = pathlib.Path(args[1]) if len(args) > 1 else HERE.parent / "examples" / "sample-documents"
    if shutil.which("soffice") is None:
        print("soffice not found: run scripts/install-deps.sh --interop", file=sys.stderr)
        return 2

    work = pathlib.Path(tempfile.mkdtemp(prefix="varnel-interop-")) if keep is None else keep
    work.mkdir(parents=True, exist_ok=True)
    # A profile of our own: a desktop LibreOffice that is open does not
    # take the conversion over, and nothing of the user's is touched.
    profile = work / "lo-profile"
    try:
        check_scan(varnel_scan, sample, work, profile, "sample")
        awkward = work / "awkward-names"
        if not awkward.exists():
            make_awkward_folder(awkward)
        check_scan(varnel_scan, awkward, work, profile, "awkward")
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
