"""Scans a small folder with varnel-scan -o and checks both workbooks through
openpyxl, a reader we did not write: sheets, values, merges, fonts, fills,
alignments, borders, widths, heights, panes, filters, number formats,
date-times, the default font and the absence of formulas.

Usage: check_workbooks.py VARNEL_SCAN SAMPLE_FOLDER WORK_FOLDER BRAND CONTACT WECHAT XIAOHONGSHU
(the maker contact settings the program was configured with)
"""
import datetime
import json
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

import openpyxl

scan, sample, work = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
BRAND, CONTACT, WECHAT, XIAOHONGSHU = sys.argv[4:8]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def expect(actual, expected, what):
    check(actual == expected, f"{what}: {actual!r} != {expected!r}")


# A real folder plus names that a spreadsheet would take for formulas.
if work.exists():
    shutil.rmtree(work)
docs = work / "销售资料"
shutil.copytree(sample, docs)
(docs / "=SUM(A1).txt").write_text("", encoding="utf-8")
(docs / "+86 通讯录.txt").write_text("张三 13800000000\n", encoding="utf-8")
(docs / "@备忘.md").write_text("# 备忘\n\n" + "内容。" * 50, encoding="utf-8")
# 5,002 bytes: 16 significant digits do not give back the size in MB exactly.
(docs / "样例数据.txt").write_bytes(b"a" * 5002)
out = work / "out"
json_file = work / "scan.json"
run = subprocess.run([scan, "-q", "--json", str(json_file), "-o", str(out), str(docs)],
                     capture_output=True, text=True, check=True)
lines = run.stdout.splitlines()
rect_path, inv_path = out.resolve() / "文档整改清单.xlsx", out.resolve() / "完整文档台账.xlsx"
at = lines.index(str(rect_path)) if str(rect_path) in lines else -1
expect(lines[at:at + 2], [str(rect_path), str(inv_path)], "printed paths")
records = json.loads(json_file.read_text(encoding="utf-8"))["records"]
company = "销售资料"

BLUE, LIGHT_BLUE, HEADER_BLUE = "FF1746A2", "FFEAF2FF", "FF1D4E9E"
GREEN, ORANGE, RED, GRAY = "FFDCFCE7", "FFFEF3C7", "FFFEE2E2", "FFF1F5F9"
TEXT, MUTED, WHITE, THIN_GRAY = "FF1E293B", "FF64748B", "FFFFFFFF", "FFDCE5F0"
STATUS = {"可直接使用": GREEN, "整理后使用": ORANGE, "暂不能使用": RED}
PRIORITY = {"优先处理": RED, "建议处理": ORANGE, "后续优化": GRAY}


def safe(text):
    return "'" + text if text[:1] in ("=", "+", "-", "@") else text


def rgb(color):
    return None if color is None else color.rgb


def check_font(cell, size, bold, color):
    where = f"{cell.parent.title}!{cell.coordinate}"
    expect(cell.font.name, "Arial", where + " font")
    expect(cell.font.sz, size, where + " size")
    expect(bool(cell.font.b), bold, where + " bold")
    expect(rgb(cell.font.color), color, where + " colour")


def check_fill(cell, color):
    where = f"{cell.parent.title}!{cell.coordinate} fill"
    if color is None:
        check(cell.fill.patternType is None, f"{where}: {cell.fill.patternType}")
    else:
        expect((cell.fill.patternType, rgb(cell.fill.fgColor)), ("solid", color), where)


def check_align(cell, horizontal, vertical, wrap):
    a = cell.alignment
    expect((a.horizontal, a.vertical, bool(a.wrap_text)), (horizontal, vertical, wrap),
           f"{cell.parent.title}!{cell.coordinate} alignment")


def check_border(cell, bottom):
    b = cell.border
    where = f"{cell.parent.title}!{cell.coordinate} border"
    if bottom:
        expect((b.bottom.style, rgb(b.bottom.color)), ("thin", THIN_GRAY), where)
    else:
        check(b.bottom.style is None, where)
    check(b.top.style is None and b.left.style is None and b.right.style is None, where + " sides")


def header(cell):
    check_font(cell, 10, True, WHITE)
    check_fill(cell, HEADER_BLUE)
    check_align(cell, "center", "center", True)
    check_border(cell, True)


def data(cell, horizontal=None, wrap=True, fill=None):
    check_font(cell, 9, False, TEXT)
    check_fill(cell, fill)
    check_align(cell, horizontal, "top", wrap)
    check_border(cell, True)


def title(ws, text, subtitle, last):
    expect(ws["A1"].value, text, ws.title + " title")
    check_font(ws["A1"], 18, True, WHITE)
    check_fill(ws["A1"], BLUE)
    check_align(ws["A1"], None, "center", False)
    expect(ws["A2"].value, subtitle, ws.title + " subtitle")
    check_font(ws["A2"], 10, False, MUTED)
    check_align(ws["A2"], None, "center", False)
    expect(ws.row_dimensions[1].height, 34, ws.title + " row 1")
    expect(ws.row_dimensions[2].height, 24, ws.title + " row 2")
    for col in "BCDEFGH"[: "ABCDEFGH".index(last)]:
        for row in (1, 2):
            check(ws[f"{col}{row}"].value is None and not ws[f"{col}{row}"].has_style,
                  f"{ws.title}!{col}{row} covered cell is styled")


def widths(ws, expected):
    for i, width in enumerate(expected):
        col = "ABCDEFGH"[i]
        expect(ws.column_dimensions[col].width, width, f"{ws.title} width {col}")


def no_formulas(path):
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            if name.startswith("xl/worksheets/"):
                check("<f>" not in z.read(name).decode() and "<f " not in z.read(name).decode(),
                      f"{path.name} {name} holds a formula")
        styles = z.read("xl/styles.xml").decode()
        first = re.search(r"<fonts[^>]*>(<font>.*?</font>)", styles)
        expect(first and first.group(1), '<font><sz val="11"/><name val="Arial"/></font>',
               f"{path.name} default font")
    book = openpyxl.load_workbook(path)
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                check(cell.data_type != "f", f"{ws.title}!{cell.coordinate} is a formula")
                if cell.has_style and cell.font.name is not None:
                    expect(cell.font.name, "Arial", f"{ws.title}!{cell.coordinate} family")


check(any(r["size_bytes"] == 5002 for r in records), "fixture: no 5,002-byte record")
problems = [r for r in records if r["issues"]]
counts = {p: sum(1 for r in problems if r["priority"] == p) for p in PRIORITY}
check(any(r["file_name"].startswith("=") for r in problems), "fixture: no '=' problem record")

# Rectification workbook.
book = openpyxl.load_workbook(rect_path)
expect(book.sheetnames, ["整改概览", "整改清单"], "rectification sheets")
expect(book.active.title, "整改概览", "active sheet")
ov = book["整改概览"]
expect(ov.sheet_view.showGridLines, False, "overview grid lines")
expect(ov.freeze_panes, None, "overview panes")
expect(ov.auto_filter.ref, None, "overview filter")
widths(ov, [20, 22, 24, 30, 20])
title(ov, "文档整改清单", company + "｜" + BRAND, "E")
expect(sorted(str(r) for r in ov.merged_cells.ranges),
       sorted(["A1:E1", "A2:E2", "C6:E6", "C7:E7", "C8:E8", "C9:E9", "A12:E12", "A13:E15", "A17:E18"]),
       "overview merges")
expect([ov[f"{c}4"].value for c in "ABCDE"],
       ["需要整改的资料", len(problems), "优先处理", counts["优先处理"], f"共盘点 {len(records):,} 份"],
       "key figures")
for c in "ABCDE":
    check_font(ov[f"{c}4"], 11, c in "BD", BLUE)
    check_fill(ov[f"{c}4"], LIGHT_BLUE)
    check_align(ov[f"{c}4"], "center", "center", False)
    check_border(ov[f"{c}4"], False)
expect(ov.row_dimensions[4].height, 34, "row 4")
expect([ov[f"{c}6"].value for c in "ABC"], ["处理顺序", "数量", "怎么理解"], "priority header")
def style_index(path, sheet_part, ref):
    with zipfile.ZipFile(path) as z:
        found = re.search(rf'<c r="{ref}" s="(\d+)"', z.read(sheet_part).decode())
    return found and found.group(1)


# openpyxl drops the style of cells covered by a merge, so those are compared
# in the sheet XML with the fully checked cell A of the same row.
for c in "ABC":
    header(ov[f"{c}6"])
for row in (6, 7, 8, 9):
    for c in "DE":
        expect(style_index(rect_path, "xl/worksheets/sheet1.xml", f"{c}{row}"),
               style_index(rect_path, "xl/worksheets/sheet1.xml", f"A{row}"), f"overview {c}{row} style")
for row, (name, meaning, fill) in zip((7, 8, 9), [
        ("优先处理", "不处理就无法正常使用，建议首先解决。", RED),
        ("建议处理", "可能影响知识库效果或产生错误口径。", ORANGE),
        ("后续优化", "不影响第一阶段建设，可以逐步完善。", GRAY)]):
    expect([ov[f"{c}{row}"].value for c in "ABC"], [name, counts[name], meaning], f"row {row}")
    expect(ov.row_dimensions[row].height, 28, f"row {row} height")
    for c in "ABC":
        check_font(ov[f"{c}{row}"], 10, False, TEXT)
        check_fill(ov[f"{c}{row}"], fill)
        check_align(ov[f"{c}{row}"], None, "center", True)
        check_border(ov[f"{c}{row}"], False)
expect(ov["B7"].value + ov["B8"].value + ov["B9"].value, ov["B4"].value, "B7+B8+B9")
expect(ov["A12"].value, "下一步：知识治理", "governance band")
check_font(ov["A12"], 14, True, WHITE)
check_fill(ov["A12"], BLUE)
expect(ov.row_dimensions[12].height, 30, "row 12")
expect(ov["A13"].value, "知识库建设，不是只把文件导入系统。在这之前，还要完成版本确认、资料清理、格式处理、使用范围划分和知识库规划。\n\n"
       "免费预约一次30分钟报告解读，帮您确认哪些问题最值得先处理，以及知识库项目应该从哪里开始。", "governance text")
check_font(ov["A13"], 10, False, TEXT)
check_fill(ov["A13"], LIGHT_BLUE)
check_align(ov["A13"], None, "top", True)
expect(ov["A17"].value, f"{BRAND}\n专注企业知识库规划、知识治理与RAG项目落地\n"
       f"手机/微信：{CONTACT}｜微信公众号：{WECHAT}｜小红书：{XIAOHONGSHU}", "contact block")
check_font(ov["A17"], 10, True, BLUE)
check_fill(ov["A17"], None)
check_align(ov["A17"], None, "center", True)
expect((ov.row_dimensions[17].height, ov.row_dimensions[18].height), (34, 34), "rows 17-18")
for cell in ("B12", "A14", "E15", "B17", "A18"):
    check(not ov[cell].has_style, f"overview {cell} covered cell is styled")

ls = book["整改清单"]
expect(ls.sheet_view.showGridLines, False, "list grid lines")
expect(ls.freeze_panes, "A2", "list panes")
expect(ls.auto_filter.ref, f"A1:G{1 + len(problems)}", "list filter")
widths(ls, [28, 46, 15, 42, 48, 14, 24])
expect(ls.row_dimensions[1].height, 30, "list header height")
expect([c.value for c in ls[1]], ["文件名称", "所在位置", "当前情况", "发现的问题", "建议怎么处理", "处理顺序", "建议知识库"], "list headers")
for cell in ls[1]:
    header(cell)
expect(ls.max_row, 1 + len(problems), "list rows")
for row, r in enumerate(problems, start=2):
    expect([ls.cell(row, c).value or "" for c in range(1, 8)],
           [safe(r["file_name"]), safe(r["relative_path"]), r["use_status"], safe(r["issues"]),
            safe(r["recommendation"]), r["priority"], r["suggested_knowledge_base"]], f"list row {row}")
    expect(ls.row_dimensions[row].height, 36, f"list row {row} height")
    for c in range(1, 8):
        fill = STATUS.get(r["use_status"]) if c == 3 else PRIORITY.get(r["priority"]) if c == 6 else None
        data(ls.cell(row, c), fill=fill)
no_formulas(rect_path)

# Inventory workbook.
book = openpyxl.load_workbook(inv_path)
expect(book.sheetnames, ["完整文档台账"], "inventory sheets")
ws = book.active
expect(ws.title, "完整文档台账", "inventory active")
title(ws, "完整文档台账", f"{company}｜共 {len(records):,} 份资料｜{BRAND}", "H")
expect(sorted(str(r) for r in ws.merged_cells.ranges), ["A1:H1", "A2:H2"], "inventory merges")
check(all(ws.cell(3, c).value is None and not ws.cell(3, c).has_style for c in range(1, 9)), "row 3 empty")
expect(ws.row_dimensions[3].height, None, "row 3 height")
expect(ws.sheet_view.showGridLines, False, "inventory grid lines")
expect(ws.freeze_panes, "A5", "inventory panes")
expect(ws.auto_filter.ref, f"A4:H{4 + len(records)}", "inventory filter")
widths(ws, [28, 48, 18, 16, 20, 15, 44, 24])
expect(ws.row_dimensions[4].height, 30, "inventory header height")
expect([c.value for c in ws[4]], ["文件名称", "所在位置", "文件类型", "文件大小（MB）", "最后修改时间", "当前情况", "发现的问题", "建议知识库"], "inventory headers")
for cell in ws[4]:
    header(cell)
for row, r in enumerate(records, start=5):
    when = datetime.datetime.fromisoformat(r["modified_at"]).replace(tzinfo=None)
    expect([ws.cell(row, c).value or "" for c in (1, 2, 3, 6, 7, 8)],
           [safe(r["file_name"]), safe(r["relative_path"]), r["display_type"], r["use_status"],
            safe(r["issues"]), r["suggested_knowledge_base"]], f"inventory row {row}")
    size = ws.cell(row, 4)
    check(isinstance(size.value, float) or size.value == 0, f"D{row} is not a number")
    expect(size.value, r["size_bytes"] / 1048576, f"D{row} value")  # full precision
    expect(size.number_format, '0.00 "MB"', f"D{row} format")
    data(size, horizontal="right", wrap=False)
    stamp = ws.cell(row, 5)
    expect(stamp.value, when, f"E{row} date-time")
    expect(stamp.number_format, "yyyy-mm-dd hh:mm", f"E{row} format")
    data(stamp, horizontal="center", wrap=False)
    expect(ws.row_dimensions[row].height, 36, f"inventory row {row} height")
    for c in (1, 2, 3, 7, 8):
        data(ws.cell(row, c))
    data(ws.cell(row, 6), fill=STATUS.get(r["use_status"]))
no_formulas(inv_path)
expect(book.epoch, openpyxl.utils.datetime.CALENDAR_WINDOWS_1900, "date system")

if failures:
    print("\n".join(failures[:60]))
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print(f"both workbooks match: {len(records)} records, {len(problems)} listed")
