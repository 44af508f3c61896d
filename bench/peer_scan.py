#!/usr/bin/python3
"""A plain peer of the full scan, for comparison only (run by hand).

Walks a folder, reads the text of every Word, PDF, spreadsheet,
presentation, text and Markdown file with the usual Python libraries, counts
its characters and a few sensitive patterns, and hashes every file's bytes
for duplicates. It does less than varnel-scan (no layout checks, no version
families, no planning) and runs on one core, so the ratio against it is a
lower bound of the difference.

Needs python3-pypdf, python3-docx and python3-openpyxl
(scripts/install-deps.sh --bench). Usage: peer_scan.py FOLDER
"""
import hashlib
import os
import re
import sys
import zipfile

if __name__ == "__main__" and sys.argv[1:] in (["-h"], ["--help"]):
    print(__doc__)
    sys.exit(0)

import docx
import openpyxl
import pypdf

PHONE = re.compile(r"(?<!\d)1[3-9]\d{9}(?!\d)")
EMAIL = re.compile(r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")
SLIDE_TEXT = re.compile(rb"<a:t>([^<]*)</a:t>")


def read_text(path, suffix):
    if suffix in (".txt", ".md"):
        data = open(path, "rb").read()
        for encoding in ("utf-8", "gb18030", "utf-16"):
            try:
                return data.decode(encoding)
            except UnicodeDecodeError:
                pass
        return ""
    if suffix == ".docx":
        document = docx.Document(path)
        parts = [p.text for p in document.paragraphs]
        for table in document.tables:
            for row in table.rows:
                parts.extend(cell.text for cell in row.cells)
        return "\n".join(parts)
    if suffix == ".pdf":
        reader = pypdf.PdfReader(path)
        if reader.is_encrypted:
            return ""
        return "\n".join(page.extract_text() or "" for page in reader.pages)
    if suffix == ".xlsx":
        book = openpyxl.load_workbook(path, read_only=True, data_only=True)
        parts = []
        for sheet in book.worksheets:
            for row in sheet.iter_rows(values_only=True):
                parts.extend(str(v) for v in row if v is not None)
        book.close()
        return "\n".join(parts)
    if suffix == ".pptx":
        with zipfile.ZipFile(path) as package:
            return "\n".join(
                m.decode("utf-8", "replace")
                for name in package.namelist()
                if name.startswith("ppt/slides/slide") and name.endswith(".xml")
                for m in SLIDE_TEXT.findall(package.read(name)))
    return None


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    files = read = failed = hits = 0
    digests = {}
    for folder, _, names in os.walk(sys.argv[1]):
        for name in names:
            path = os.path.join(folder, name)
            if name.startswith(".") or os.path.islink(path):
                continue
            files += 1
            with open(path, "rb") as f:
                digests.setdefault(hashlib.sha256(f.read()).hexdigest(), []).append(path)
            suffix = os.path.splitext(name)[1].lower()
            try:
                text = read_text(path, suffix)
            except Exception:  # damaged files are expected input
                failed += 1
                continue
            if text is None:
                continue
            read += 1
            hits += len(PHONE.findall(text)) + len(EMAIL.findall(text))
    duplicates = sum(len(p) for p in digests.values() if len(p) > 1)
    print(f"{files} files, {read} read, {failed} failed, {hits} hits, {duplicates} in duplicate groups")
    return 0


if __name__ == "__main__":
    sys.exit(main())
