#!/usr/bin/python3
"""The same check-up as a company's engineer would script it in Python, for
comparison only (run by hand, through bench/compare_scan.sh).

Walks a folder and, like varnel-scan -o, reads the text of every Word, PDF,
spreadsheet, presentation, text and Markdown file with the usual libraries
(pypdf, python-docx, openpyxl; presentations through zipfile and
ElementTree), hashes every file, counts the seven kinds of sensitive
information, finds exact and text duplicates and families of versions in one
folder, grades each document, and writes an inventory and a rectification
workbook (openpyxl, with a styled header, widths, frozen header and filter)
and an HTML report into OUT. It is a plain, careful script: the rules are
simpler than varnel-scan's (no layout checks, no planning, no charts), so the
ratio against it is a lower bound of the difference.

Needs python3-pypdf, python3-docx and python3-openpyxl
(scripts/install-deps.sh --bench). Usage: python_pipeline.py FOLDER OUT
"""
import collections
import hashlib
import html
import os
import re
import sys
import time
import warnings
import zipfile
import xml.etree.ElementTree as ElementTree

if __name__ == "__main__" and (len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help")):
    print(__doc__, file=sys.stdout if sys.argv[1:2] in (["-h"], ["--help"]) else sys.stderr)
    sys.exit(0 if sys.argv[1:2] in (["-h"], ["--help"]) else 2)

import docx
import openpyxl
import pypdf
from openpyxl.styles import Alignment, Font, PatternFill

warnings.simplefilter("ignore")  # pypdf warns about every CJK encoding it lacks

READABLE = {".txt", ".md", ".docx", ".pdf", ".xlsx", ".pptx"}
LEGACY = {".doc", ".xls", ".ppt"}
DRAWING_TEXT = "{http://schemas.openxmlformats.org/drawingml/2006/main}t"

PATTERNS = [
    ("手机号码", re.compile(r"(?<!\d)1[3-9]\d{9}(?!\d)")),
    ("身份证号码", re.compile(r"(?<!\d)(?:\d{17}[0-9Xx]|\d{15})(?!\d)")),
    ("银行卡号码", re.compile(r"(?<!\d)(?:\d[ -]?){15,19}(?!\d)")),
    ("电子邮箱", re.compile(r"[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}(?![A-Z0-9_.-])", re.I)),
    ("明确密级标识", re.compile(
        r"(?:(?:文件)?密级|保密级别)\s*[:：]\s*(?:绝密|机密|秘密)|^\s*[【\[]?(?:绝密|机密|秘密)[】\]]?\s*[★☆]\s*(?:\d+年)?\s*$"
        r"|^\s*(?:内部机密|仅限内部使用|仅限内部传阅|禁止外传|严禁外传)\s*$", re.I | re.M)),
    ("个人薪酬数据", re.compile(
        r"(?:基本工资|岗位工资|月工资|月薪|年薪|应发工资|实发工资|税前工资|税后工资|工资标准|薪资标准|薪酬标准|工资明细|薪资明细|薪酬明细)"
        r"[^\n。；;]{0,20}(?:\d[\d,.]*\s*(?:元|万元|人民币|RMB|￥|¥))", re.I)),
    ("合同金额", re.compile(
        r"(?:本合同(?:总)?金额|本协议(?:总)?金额|本合同总价|双方约定的合同金额)\s*(?:为|是|[:：=])\s*(?:人民币\s*)?(?:RMB\s*)?[￥¥]?\s*"
        r"(?:\d[\d,.]*\s*(?:万元|元)|[￥¥]\s*\d[\d,.]*)", re.I)),
]
BANK_CONTEXT = re.compile(r"银行卡号?|银行账号|银行账户|卡号|账户号码|收款账号")
ID_WEIGHTS = (7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2)
VERSION_MARKS = re.compile(r"(?:[-_ ]?(?:v\d+(?:\.\d+)*|最终版|终版|定稿|草稿|初稿|审批版|修订版|副本|备份|20\d\d(?:[-.]?\d\d){0,2}))|[（(][^）)]*[）)]",
                           re.I)
SPACE = re.compile(r"\s+")


def valid_id(value):
    if len(value) == 15:
        return True
    total = sum(int(c) * w for c, w in zip(value[:17], ID_WEIGHTS))
    return "10X98765432"[total % 11] == value[17].upper()


def valid_luhn(value):
    digits = [int(c) for c in value if c.isdigit()]
    if not 16 <= len(digits) <= 19 or len(set(digits)) == 1:
        return False
    total = 0
    for place, d in enumerate(digits):
        if place % 2 == len(digits) % 2:
            d = d * 2 - 9 if d > 4 else d * 2
        total += d
    return total % 10 == 0


def sensitive(text):
    found = {}
    for label, pattern in PATTERNS:
        if label == "身份证号码":
            count = sum(1 for m in pattern.finditer(text) if valid_id(m.group()))
        elif label == "银行卡号码":
            count = sum(1 for m in pattern.finditer(text)
                        if valid_luhn(m.group())
                        and BANK_CONTEXT.search(text, max(0, m.start() - 18), m.end() + 18))
        else:
            count = len(pattern.findall(text))
        if count:
            found[label] = count
    return found


def read_text(path, suffix, data):
    """(text, problem): text None when there is none to read."""
    if suffix in (".txt", ".md"):
        for encoding in ("utf-8", "gb18030", "utf-16"):
            try:
                return data.decode(encoding), None
            except UnicodeDecodeError:
                pass
        return None, "编码无法识别"
    if suffix == ".docx":
        document = docx.Document(path)
        parts = [p.text for p in document.paragraphs]
        for table in document.tables:
            for row in table.rows:
                parts.extend(cell.text for cell in row.cells)
        return "\n".join(parts), None
    if suffix == ".pdf":
        reader = pypdf.PdfReader(path)
        if reader.is_encrypted and not reader.decrypt(""):
            return None, "文件已加密"
        text = "\n".join(page.extract_text() or "" for page in reader.pages)
        return (text, None) if text.strip() else (None, "扫描件或图片型PDF")
    if suffix == ".xlsx":
        book = openpyxl.load_workbook(path, read_only=True, data_only=True)
        parts = []
        for sheet in book.worksheets:
            for row in sheet.iter_rows(values_only=True):
                parts.extend(str(v) for v in row if v is not None)
        book.close()
        return "\n".join(parts), None
    if suffix == ".pptx":
        parts = []
        with zipfile.ZipFile(path) as package:
            for name in sorted(n for n in package.namelist() if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)):
                root = ElementTree.fromstring(package.read(name))
                parts.extend(node.text or "" for node in root.iter(DRAWING_TEXT))
        return "\n".join(parts), None
    return None, None


def examine(folder):
    documents = []
    for here, dirs, names in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(names):
            path = os.path.join(here, name)
            if name.startswith(".") or os.path.islink(path):
                continue
            suffix = os.path.splitext(name)[1].lower()
            info = os.stat(path)
            with open(path, "rb") as f:
                data = f.read()
            doc = {"path": os.path.relpath(path, folder), "folder": os.path.relpath(here, folder), "name": name,
                   "suffix": suffix, "size": info.st_size, "mtime": info.st_mtime,
                   "digest": hashlib.sha256(data).hexdigest(), "issues": [], "risks": {}, "text_digest": None}
            if suffix in LEGACY:
                doc["issues"].append("旧版格式，需转换")
            elif suffix in READABLE:
                try:
                    text, problem = read_text(path, suffix, data)
                except Exception:  # damaged files are expected input
                    text, problem = None, "文件损坏或无法打开"
                if problem:
                    doc["issues"].append(problem)
                if text is not None:
                    content = SPACE.sub("", text)
                    doc["characters"] = len(content)
                    garbled = sum(1 for c in content if c == "\ufffd" or ord(c) < 32)
                    if content and garbled / len(content) > 0.05:
                        doc["issues"].append("疑似乱码")
                    if len(content) < 50:
                        doc["issues"].append("内容过少")
                    doc["risks"] = sensitive(text)
                    if content:
                        doc["text_digest"] = hashlib.sha256(SPACE.sub(" ", text).strip().encode()).hexdigest()
            documents.append(doc)
    return documents


def group(documents):
    by_signature = collections.defaultdict(list)
    for n, doc in enumerate(documents):
        by_signature["binary:" + doc["digest"]].append(n)
        if doc["text_digest"]:
            by_signature["text:" + doc["text_digest"]].append(n)
    seen = set()
    duplicates = 0
    for members in by_signature.values():
        members = [m for m in members if m not in seen]
        if len(members) > 1:
            duplicates += 1
            for m in members:
                seen.add(m)
                documents[m]["duplicate"] = f"重复组{duplicates:03d}"
                if m != members[0]:
                    documents[m]["issues"].append("重复文件，建议只保留一份")
    families = collections.defaultdict(list)
    for n, doc in enumerate(documents):
        stem = VERSION_MARKS.sub("", os.path.splitext(doc["name"])[0]).strip()
        families[(doc["folder"], doc["suffix"], stem)].append(n)
    versions = 0
    for members in families.values():
        texts = {documents[m]["text_digest"] for m in members}
        if len(members) > 1 and len(texts) > 1:
            versions += 1
            for m in members:
                documents[m]["version"] = f"版本组{versions:03d}"
                documents[m]["issues"].append("存在多个版本，需确认最新版")


def grade(doc):
    blocking = ("文件已加密", "扫描件或图片型PDF", "文件损坏或无法打开", "旧版格式，需转换", "编码无法识别")
    if doc["suffix"] not in READABLE and doc["suffix"] not in LEGACY:
        return "暂不能使用"
    if any(issue in blocking for issue in doc["issues"]):
        return "暂不能使用"
    if doc["issues"] or doc["risks"]:
        return "整理后使用"
    return "可直接使用"


def risks_text(risks):
    return "；".join(f"{label}（{count}处）" for label, count in risks.items())


def write_workbook(path, title, documents):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = title
    header = ["序号", "文件路径", "类型", "大小（KB）", "修改时间", "结论", "问题", "敏感信息", "重复组", "版本组"]
    sheet.append(header)
    for cell in sheet[1]:
        cell.font = Font(bold=True, color="FFFFFF")
        cell.fill = PatternFill("solid", fgColor="1F4E79")
        cell.alignment = Alignment(horizontal="center", vertical="center")
    for n, doc in enumerate(documents, 1):
        sheet.append([n, doc["path"], doc["suffix"].lstrip(".") or "无", round(doc["size"] / 1024, 1),
                      time.strftime("%Y-%m-%d %H:%M", time.localtime(doc["mtime"])), doc["grade"],
                      "；".join(doc["issues"]), risks_text(doc["risks"]), doc.get("duplicate", ""),
                      doc.get("version", "")])
    for column, width in zip("ABCDEFGHIJ", (6, 60, 8, 10, 17, 12, 40, 30, 10, 10)):
        sheet.column_dimensions[column].width = width
    sheet.freeze_panes = "A2"
    sheet.auto_filter.ref = sheet.dimensions
    book.save(path)


def write_report(path, documents):
    grades = collections.Counter(doc["grade"] for doc in documents)
    issues = collections.Counter(issue for doc in documents for issue in doc["issues"])
    rows = "".join(f"<tr><td>{html.escape(doc['path'])}</td><td>{doc['grade']}</td>"
                   f"<td>{html.escape('；'.join(doc['issues']))}</td><td>{risks_text(doc['risks'])}</td></tr>"
                   for doc in documents if doc["grade"] != "可直接使用")
    with open(path, "w", encoding="utf-8") as out:
        out.write("<!DOCTYPE html><html lang=\"zh-CN\"><meta charset=\"utf-8\"><title>资料体检报告</title>"
                  f"<h1>资料体检报告</h1><p>共检查 {len(documents)} 份资料</p><ul>")
        out.write("".join(f"<li>{g}：{grades[g]} 份</li>" for g in ("可直接使用", "整理后使用", "暂不能使用")))
        out.write("</ul><h2>主要问题</h2><ol>")
        out.write("".join(f"<li>{html.escape(issue)}：{count} 份</li>" for issue, count in issues.most_common(10)))
        out.write(f"</ol><h2>需要处理的资料</h2><table>{rows}</table></html>")


def main():
    folder, out = sys.argv[1], sys.argv[2]
    documents = examine(folder)
    group(documents)
    for doc in documents:
        doc["grade"] = grade(doc)
    os.makedirs(out, exist_ok=True)
    write_report(os.path.join(out, "体检报告.html"), documents)
    write_workbook(os.path.join(out, "整改清单.xlsx"), "整改清单", [d for d in documents if d["grade"] != "可直接使用"])
    write_workbook(os.path.join(out, "文档台账.xlsx"), "完整文档台账", documents)
    grades = collections.Counter(doc["grade"] for doc in documents)
    print(f"{len(documents)} files: " + ", ".join(f"{g} {grades[g]}" for g in ("可直接使用", "整理后使用", "暂不能使用")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
