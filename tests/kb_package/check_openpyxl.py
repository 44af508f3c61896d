#!/usr/bin/python3
"""The knowledge-base package's Markdown of real workbooks against
openpyxl's cell values: per sheet, the table cells (from the header row down)
equal openpyxl's non-empty cells in the same order, and the cells above the
header stand in the title paragraph. Workbooks: those Debian's openxlsx and
officer packages ship and the project's own.

Usage: check_openpyxl.py KB_MARKDOWN PROJECT_ROOT
"""
import datetime
import glob
import os
import re
import subprocess
import sys

import openpyxl

kb_markdown, root = sys.argv[1:3]
workbooks = sorted(glob.glob("/usr/lib/R/site-library/openxlsx/extdata/*.xlsx"))
workbooks += glob.glob("/usr/lib/R/site-library/officer/template/*.xlsx")
workbooks += [os.path.join(root, "tests/fixtures/office/sales_ledger.xlsx"),
              os.path.join(root, "examples/sample-documents/销售/销售台账.xlsx")]


def number(v):
    if v == 0:
        return "0"
    s = "%.15g" % v
    if "e" not in s and "." in s:
        s = s.rstrip("0").rstrip(".")
    return s


def shown(cell):
    v = cell.value
    if v is None:
        return ""
    if isinstance(v, bool):
        return "TRUE" if v else "FALSE"
    if isinstance(v, datetime.datetime):
        return v.strftime("%Y-%m-%d") if v.time() == datetime.time() else v.strftime("%Y-%m-%d %H:%M:%S")
    if isinstance(v, datetime.date):
        return v.strftime("%Y-%m-%d")
    if isinstance(v, datetime.time):
        return v.strftime("%H:%M:%S")
    if isinstance(v, (int, float)):
        if "%" in (cell.number_format or ""):
            return number(v * 100) + "%"
        return number(v)
    return str(v)


def plain(text):
    text = re.sub(r"<br>", "\n", text).replace("\\|", "|")
    return " ".join(text.split())


def sections(markdown):
    out = {}
    for part in re.split(r"^## ", markdown, flags=re.M)[1:]:
        name, _, body = part.partition("\n")
        cells, title = [], []
        for line in body.split("\n"):
            if line.startswith("|"):
                if re.match(r"^\|[\s:|-]+\|$", line):
                    continue
                cells += [plain(c) for c in re.split(r"(?<!\\)\|", line[1:-1])]
            elif line.strip():
                title.append(line)
        out[name] = ([c for c in cells if c], " ".join(title))
    return out


agree = 0
workbooks_skipped = []
for path in workbooks:
    ours = subprocess.run([kb_markdown, path], capture_output=True, text=True)
    if ours.returncode != 0:
        print(f"DIFFERS {path}: {ours.stderr.strip()}")
        continue
    ours_sheets = sections(ours.stdout)
    try:
        book = openpyxl.load_workbook(path, data_only=True)
    except Exception as error:  # a workbook openpyxl itself cannot open is not a measure
        print(f"SKIPPED {path}: openpyxl cannot open it ({type(error).__name__})")
        workbooks_skipped.append(path)
        continue
    same = True
    for sheet in book.worksheets:
        theirs = [plain(shown(c)) for row in sheet.iter_rows() for c in row]
        theirs = [t for t in theirs if t]
        cells, title = ours_sheets.get(sheet.title, ([], ""))
        head, tail = theirs[:len(theirs) - len(cells)], theirs[len(theirs) - len(cells):]
        if tail != cells or any(h not in title for h in head):
            same = False
            print(f"DIFFERS {path} sheet {sheet.title}")
            for i, (a, b) in enumerate(zip(cells, tail)):
                if a != b:
                    print(f"  cell {i}: ours {a!r} openpyxl {b!r}")
                    break
            if len(cells) != len(tail) or any(h not in title for h in head):
                print(f"  ours {len(cells)} cells, openpyxl {len(theirs)}; above the header: {head[:6]}")
    agree += same
compared = len(workbooks) - len(workbooks_skipped)
print(f"{agree} of {compared} workbooks agree with openpyxl")
sys.exit(0 if agree == compared else 1)
