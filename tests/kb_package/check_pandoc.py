#!/usr/bin/python3
"""The knowledge-base package's Markdown of real Word documents against
pandoc's (`pandoc -t gfm`): headings (level and text), list items and table
cells, document by document. Documents: the Word files that Debian's
python3-docx, officer and texlive packages ship, the project's own, and a set
written here with python-docx's default template (its real heading, list and
table styles). Fails when fewer than 95 % of the documents agree; prints each
difference.

Usage: check_pandoc.py KB_MARKDOWN PROJECT_ROOT WORK_DIR
"""
import glob
import html
import html.parser
import os
import re
import shutil
import subprocess
import sys

kb_markdown, root, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

DEBIAN_DOCUMENTS = [
    "/usr/lib/python3/dist-packages/docx/templates/default.docx",
    "/usr/lib/R/site-library/officer/doc_examples/example.docx",
    "/usr/lib/R/site-library/officer/doc_examples/landscape.docx",
    "/usr/lib/R/site-library/officer/template/template.docx",
    "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.docx",
]


def written_documents():
    """Word documents made with python-docx: headings, nested lists, tables."""
    try:
        import docx
    except ImportError:
        return []
    made = []
    samples = [
        ("制度", ["第一章 总则", "第一条 目的", "第二条 适用范围"], 2, 0),
        ("手册", ["员工手册", "考勤", "请假"], 3, 1),
        ("流程", ["报销流程", "申请", "审批", "付款"], 1, 2),
        ("说明", ["产品说明", "功能", "参数"], 0, 3),
    ]
    for n in range(16):
        name, headings, lists, tables = samples[n % len(samples)]
        d = docx.Document()
        for level, h in enumerate(headings):
            d.add_heading(f"{h}{n}", level=min(level + 1 + n % 2, 6))
            d.add_paragraph(f"{h}的正文段落，第{n}份文件。")
        for i in range(lists + n % 3):
            d.add_paragraph(f"要点{i}：按规定办理", style="List Bullet")
            if i % 2:
                d.add_paragraph(f"细节{i}", style="List Bullet 2")
        for i in range(lists):
            d.add_paragraph(f"步骤{i}", style="List Number")
        for t in range(tables + n % 2):
            table = d.add_table(rows=3, cols=3)
            for r in range(3):
                for c in range(3):
                    table.cell(r, c).text = f"格{t}{r}{c}" + (" | 竖线" if (r, c) == (1, 1) else "")
        path = os.path.join(work, f"python-docx-{n:02d}.docx")
        d.save(path)
        made.append(path)
    return made


class Cells(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cells, self.current = [], None

    def handle_starttag(self, tag, attrs):
        if tag in ("td", "th"):
            self.current = ""
        elif tag == "br" and self.current is not None:
            self.current += " "

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.current is not None:
            self.cells.append(self.current)
            self.current = None

    def handle_data(self, data):
        if self.current is not None:
            self.current += data


def plain(text):
    text = html.unescape(text)
    text = re.sub(r"<br\s*/?>", " ", text)
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)       # images
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)    # links keep their text
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"\\(.)", r"\1", text)
    text = re.sub(r"[*_`]", "", text)
    return " ".join(text.split())


def structure(markdown):
    headings, items, cells = [], [], []
    for block in re.findall(r"<table>.*?</table>", markdown, flags=re.S):
        parser = Cells()
        parser.feed(block)
        cells += [plain(c) for c in parser.cells]
    markdown = re.sub(r"<table>.*?</table>", "", markdown, flags=re.S)
    for line in markdown.split("\n"):
        if m := re.match(r"^(#{1,6}) (.*)$", line):
            headings.append((len(m.group(1)), plain(m.group(2))))
        elif m := re.match(r"^\s*(?:[-*+]|\d+[.)])\s+(.*)$", line):
            items.append(plain(m.group(1)))
        elif re.match(r"^\s*\|.*\|\s*$", line) and not re.match(r"^\s*\|[\s:|-]+\|\s*$", line):
            row = re.split(r"(?<!\\)\|", line.strip()[1:-1])
            cells += [plain(c) for c in row]
    return headings, [i for i in items if i], [c for c in cells if c]


documents = [d for d in DEBIAN_DOCUMENTS if os.path.exists(d)]
documents += [os.path.join(root, p) for p in ("tests/fixtures/office/sales_report.docx",
                                              "examples/sample-documents/销售/季度销售报告.docx")]
documents += written_documents()
agree = 0
for path in documents:
    ours = subprocess.run([kb_markdown, path], capture_output=True, text=True)
    theirs = subprocess.run(["pandoc", "-f", "docx", "-t", "gfm", "--wrap=none", path],
                            capture_output=True, text=True)
    if ours.returncode != 0 or theirs.returncode != 0:
        print(f"DIFFERS {path}: ours {ours.returncode} {ours.stderr.strip()} pandoc {theirs.returncode}")
        continue
    a, b = structure(ours.stdout), structure(theirs.stdout)
    if a == b:
        agree += 1
        continue
    print(f"DIFFERS {path}")
    for name, x, y in zip(("headings", "list items", "table cells"), a, b):
        if x != y:
            print(f"  {name}:\n    ours:   {x[:12]}\n    pandoc: {y[:12]}")
share = agree / len(documents) if documents else 0
print(f"{agree} of {len(documents)} documents agree with pandoc ({share:.0%})")
sys.exit(0 if share >= 0.95 else 1)
