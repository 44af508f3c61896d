"""Scans a folder of hostile files with varnel-scan and checks the promise
made to anyone who points the tool at a shared drive: the scan ends, every
file gets its record or its access-error line, the report and both workbooks
are valid, and nothing in the folder changes.

The folder is made at run time next to nothing else (a fresh temporary
directory); the Office bombs are a few hundred kilobytes on disk and the
2 GiB text file is sparse. When the test runs as root, the scan runs as
`nobody` (through setpriv) on a copy of the program, so that files without
read permission really are unreadable to it; the tree then belongs to
`nobody`, so the scan could change it if it tried.

Usage: hostile_folder.py VARNEL_SCAN
Exit status 0 when every check passes; the temporary directory is kept, and
its path printed, when one fails.
"""
import collections
import errno
import hashlib
import html.parser
import json
import os
import pwd
import re
import resource
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

import openpyxl
from openpyxl.utils.escape import unescape

MIB = 1 << 20
# The scan of this folder takes seconds; this bound only turns a hang into a
# failure with a message.
SCAN_BOUND_SECONDS = 300
# Every reading limit is far below this; a reader that holds a bomb's output
# or a whole oversized file in memory is not.
PEAK_MEMORY_BOUND_KIB = 1024 * 1024

DIRECT, SPECIAL, UNAVAILABLE = "可直接解析", "需特殊处理", "暂无法解析"
ACCESS_DENIED = "文件无法访问，请检查权限或是否被占用"
MEMORY_ERROR = "文件读取异常（MemoryError）"
MALFORMED = "文件可能损坏或格式异常（ValueError）"
BAD_ZIP = "文件可能损坏或格式异常（BadZipFile）"
# Where a file must get an access-error line instead of a record.
ACCESS_ERROR_LINE = "access-error line"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


# --------------------------------------------------------------------------
# Zip archives written byte by byte: the bombs need members whose deflated
# data is made once and reused, and central-directory entries that share one
# local entry (overlapping members), which no zip library writes.

Deflated = collections.namedtuple("Deflated", "data crc size")


def deflated(pieces):
    """Raw deflate of the concatenated pieces, made piece by piece."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    out, crc, size = [], 0, 0
    for piece in pieces:
        out.append(compressor.compress(piece))
        crc = zlib.crc32(piece, crc)
        size += len(piece)
    out.append(compressor.flush())
    return Deflated(b"".join(out), crc, size)


def write_zip(path, members, aliases=()):
    """members: (name, bytes or Deflated); aliases: (name, member name)
    central-directory entries that point at an earlier member's local entry."""
    out = bytearray()
    central, local = [], {}
    for name, data in members:
        d = data if isinstance(data, Deflated) else deflated([data])
        raw = name.encode()
        local[name] = (len(out), d)
        central.append((raw, len(out), d))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x800, 8, 0, 0x21,
                           d.crc, len(d.data), d.size, len(raw), 0) + raw + d.data
    for name, target in aliases:
        offset, d = local[target]
        central.append((name.encode(), offset, d))
    start = len(out)
    for raw, offset, d in central:
        out += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0x800, 8, 0, 0x21,
                           d.crc, len(d.data), d.size, len(raw), 0, 0, 0, 0, 0, offset) + raw
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(central), len(central),
                       len(out) - start, start, 0)
    with open(path, "wb") as f:
        f.write(out)


HEAD = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
REL_TYPE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
W_NS = b'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
S_NS = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
P_NS = (b'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
        b'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
R_NS = b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
CONTENT_TYPES = HEAD + (
    b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    b'<Default Extension="xml" ContentType="application/xml"/></Types>')


def rels(targets):
    """targets: (type, target) pairs, given ids rId1, rId2, ..."""
    body = "".join(f'<Relationship Id="rId{i}" Type="{REL_TYPE}{t}" Target="{target}"/>'
                   for i, (t, target) in enumerate(targets, start=1))
    return HEAD + ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   f'relationships">{body}</Relationships>').encode()


def docx_members(document):
    return [("[Content_Types].xml", CONTENT_TYPES),
            ("_rels/.rels", rels([("officeDocument", "word/document.xml")])),
            ("word/document.xml", document)]


def document_pieces(*body):
    return [HEAD, b"<w:document " + W_NS + b"><w:body>", *body, b"</w:body></w:document>"]


def xlsx_members(sheet_count):
    """Everything but the worksheets, which are xl/worksheets/sheetN.xml."""
    sheets = "".join(f'<sheet name="表{n}" sheetId="{n}" r:id="rId{n}"/>'
                     for n in range(1, sheet_count + 1))
    book = HEAD + b"<workbook " + S_NS + b" " + R_NS + b"><sheets>" + sheets.encode() + \
        b"</sheets></workbook>"
    return [("[Content_Types].xml", CONTENT_TYPES),
            ("_rels/.rels", rels([("officeDocument", "xl/workbook.xml")])),
            ("xl/workbook.xml", book),
            ("xl/_rels/workbook.xml.rels",
             rels([("worksheet", f"worksheets/sheet{n}.xml") for n in range(1, sheet_count + 1)]))]


def pptx_members(slide):
    pres = HEAD + b"<p:presentation " + P_NS + b" " + R_NS + \
        b'><p:sldIdLst><p:sldId id="256" r:id="rId1"/></p:sldIdLst></p:presentation>'
    return [("[Content_Types].xml", CONTENT_TYPES),
            ("_rels/.rels", rels([("officeDocument", "ppt/presentation.xml")])),
            ("ppt/presentation.xml", pres),
            ("ppt/_rels/presentation.xml.rels", rels([("slide", "slides/slide1.xml")])),
            ("ppt/slides/slide1.xml", slide)]


def spaces(count):
    block = b" " * MIB
    return [block] * count


def ratio_bomb_docx(path):
    # 72 MiB of white space in a 72 KB member: a thousandfold, far beyond
    # what real parts reach, and past the size where the ratio is checked.
    write_zip(path, docx_members(deflated(document_pieces(*spaces(72)))))


def size_bomb_xlsx(path):
    # 24 worksheets whose central entries all point at one 48 MiB member:
    # each is under the size where a member's ratio is checked, together
    # they inflate 1.1 GiB from 50 KB.
    sheet = deflated([HEAD, b"<worksheet " + S_NS + b"><sheetData>", *spaces(48),
                      b"</sheetData></worksheet>"])
    members = xlsx_members(24) + [("xl/worksheets/sheet1.xml", sheet)]
    aliases = [(f"xl/worksheets/sheet{n}.xml", "xl/worksheets/sheet1.xml") for n in range(2, 25)]
    write_zip(path, members, aliases)


def shared_string_bomb_xlsx(path):
    # One shared string of a million characters used by 2,000 cells: 6 GB of
    # text from a few kilobytes.
    strings = HEAD + b"<sst " + S_NS + b"><si><t>" + "甲".encode() * 1_000_000 + b"</t></si></sst>"
    cells = b"".join(b'<row r="%d"><c r="A%d" t="s"><v>0</v></c></row>' % (r, r) for r in range(1, 2001))
    sheet = HEAD + b"<worksheet " + S_NS + b"><sheetData>" + cells + b"</sheetData></worksheet>"
    members = xlsx_members(1)
    members[-1] = ("xl/_rels/workbook.xml.rels",
                   rels([("worksheet", "worksheets/sheet1.xml"), ("sharedStrings", "sharedStrings.xml")]))
    write_zip(path, members + [("xl/worksheets/sheet1.xml", sheet), ("xl/sharedStrings.xml", strings)])


def overstated_docx(path):
    # Both headers claim 1.25 GiB for a member that inflates to a few hundred
    # bytes; CRC and data are intact.
    real = deflated(document_pieces(b"<w:p><w:r><w:t>" + "报销流程说明".encode() + b"</w:t></w:r></w:p>"))
    write_zip(path, docx_members(real._replace(size=1280 * MIB)))


def deep_docx(path):
    depth = 50_000
    write_zip(path, docx_members(deflated(document_pieces(b"<w:p>" * depth, b"</w:p>" * depth))))


def deep_pptx(path):
    depth = 50_000
    slide = HEAD + b"<p:sld " + P_NS + b"><p:cSld><p:spTree>" + b"<p:grpSp>" * depth + \
        b"</p:grpSp>" * depth + b"</p:spTree></p:cSld></p:sld>"
    write_zip(path, pptx_members(slide))


def billion_laughs_docx(path):
    entities = [b'<!ENTITY lol0 "lol">'] + [
        b"<!ENTITY lol%d \"%s\">" % (i, b"&lol%d;" % (i - 1) * 10) for i in range(1, 10)]
    document = HEAD + b"<!DOCTYPE w:document [" + b"".join(entities) + b"]>" + \
        b"<w:document " + W_NS + b"><w:body><w:p><w:r><w:t>&lol9;</w:t></w:r></w:p></w:body></w:document>"
    write_zip(path, docx_members(document))


def huge_dimension_xlsx(path):
    # Declares every cell of the grid, merges nearly all of them and sizes
    # every column, but holds two cells at opposite corners.
    sheet = HEAD + b"<worksheet " + S_NS + b">" + \
        b'<dimension ref="A1:XFD1048576"/><cols><col min="1" max="16384" width="9"/></cols>' \
        b'<sheetData><row r="1" spans="1:16384"><c r="A1" t="inlineStr"><is><t>' + \
        "合同编号".encode() + b'</t></is></c></row><row r="1048576"><c r="XFD1048576" t="inlineStr">' \
        b"<is><t>" + "付款日期".encode() + b"</t></is></c></row></sheetData>" \
        b'<mergeCells count="2"><mergeCell ref="A2:XFD1048575"/><mergeCell ref="B1:XFD1"/>' \
        b"</mergeCells></worksheet>"
    write_zip(path, xlsx_members(1) + [("xl/worksheets/sheet1.xml", sheet)])


def million_paragraphs_docx(path):
    last = "最后一段".encode()
    write_zip(path, docx_members(deflated(document_pieces(
        b"<w:p/>" * 1_000_000, b"<w:p><w:r><w:t>" + last + b"</w:t></w:r></w:p>"))))


def pdf_bytes(objects, broken_xref=False):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        # Every offset, and the table's own position, wrong: the reader has
        # to rebuild the table by scanning the file.
        out += b"%010d 00000 n \n" % (offset * 7 + 13 if broken_xref else offset)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref + 100_000 if broken_xref else xref)
    return bytes(out)


PDF_TEXT = b"Quarterly sales report for the northern region 2024 with figures and notes"


def pdf_objects(pages_body):
    content = b"BT /F1 12 Tf 72 720 Td (" + PDF_TEXT + b") Tj ET"
    return [b"<< /Type /Catalog /Pages 2 0 R >>",
            pages_body,
            b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
            b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
            # A page-tree node whose kids are its parent and itself.
            b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 6 0 R] /Count 2 >>"]


def broken_xref_pdf(path):
    with open(path, "wb") as f:
        f.write(pdf_bytes(pdf_objects(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), broken_xref=True))


def page_tree_loop_pdf(path):
    with open(path, "wb") as f:
        f.write(pdf_bytes(pdf_objects(b"<< /Type /Pages /Kids [3 0 R 6 0 R 2 0 R] /Count 4 >>")))


def sparse_file(path):
    # 2 GiB and one byte: past every 32-bit size; one written byte at the end.
    with open(path, "wb") as f:
        f.seek(2 * 1024 * MIB)
        f.write(b"x")


# --------------------------------------------------------------------------
# The folder. Paths are bytes: some names are not valid UTF-8.

TEXT = "本制度适用于公司全体员工，自发布之日起执行。".encode() * 4

# Name-only cases: small text files whose names are the hostile part.
HOSTILE_NAMES = [
    b"bad-\xff\xfe-utf8.txt",
    b"line\nbreak.txt",
    b"carriage\rreturn.md",
    b"-rf.txt",
    b"--help.md",
    b"-o",
    b"a" * 251 + b".txt",                        # 255 bytes
    "长".encode() * 83 + b"ab.txt",               # 255 bytes of mostly three-byte characters
    b"ctrl-\x01\x1b\x7f.txt",
    b"<img src=x onerror=alert(1)>.txt",
    b"&amp;<i>\"quoted\".md",
    b"=HYPERLINK(1).txt",
]


class Tree:
    def __init__(self, root, unprivileged):
        self.root = root
        self.unprivileged = unprivileged
        # relative path (bytes) -> (parse status, issue) the record must have:
        # a text, a tuple of the texts allowed, None for any, or
        # ACCESS_ERROR_LINE. Every file listed must get a record or an
        # access-error line.
        self.expected = {}
        self.unlisted_dirs = []   # directories the scan cannot list
        self.notes = []

    def path(self, rel):
        return os.path.join(self.root, rel)

    def add(self, rel, build, status=None, issue=None):
        path = self.path(rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        build(path)
        self.expected[rel] = (status, issue)

    def text(self, rel, data=TEXT, **kw):
        def write(path):
            with open(path, "wb") as f:
                f.write(data)
        self.add(rel, write, **kw)


def build_tree(tree):
    t = tree
    # Office bombs and malformed structure: each ends as a reading result.
    t.add(b"ratio-bomb.docx", ratio_bomb_docx, SPECIAL, MEMORY_ERROR)
    t.add(b"size-bomb.xlsx", size_bomb_xlsx, SPECIAL, MEMORY_ERROR)
    t.add(b"shared-string-bomb.xlsx", shared_string_bomb_xlsx, SPECIAL, MEMORY_ERROR)
    # Damage at worst, never a memory failure.
    t.add(b"overstated-size.docx", overstated_docx, issue=("", BAD_ZIP))
    t.add(b"deep-50000.docx", deep_docx, SPECIAL, MEMORY_ERROR)
    t.add(b"deep-50000.pptx", deep_pptx, SPECIAL, MEMORY_ERROR)
    t.add(b"billion-laughs.docx", billion_laughs_docx, SPECIAL, MALFORMED)
    t.add(b"huge-dimension.xlsx", huge_dimension_xlsx, DIRECT)
    t.add(b"million-paragraphs.docx", million_paragraphs_docx, DIRECT)
    t.add(b"broken-xref.pdf", broken_xref_pdf, DIRECT)
    t.add(b"page-tree-loop.pdf", page_tree_loop_pdf)
    t.add(b"sparse-2GiB.txt", sparse_file, SPECIAL, MEMORY_ERROR)
    t.text(b"grows.txt", status=DIRECT)

    for name in HOSTILE_NAMES:
        t.text(b"names/" + name, status=DIRECT if name.endswith((b".txt", b".md")) else UNAVAILABLE)
    t.text(b"-dir\nwith-\xff/inner.txt", status=DIRECT)

    # Entries that are not regular files are never opened.
    t.add(b"special/fifo.txt", os.mkfifo, SPECIAL, ACCESS_DENIED)
    t.add(b"special/fifo.xlsx", os.mkfifo, SPECIAL, ACCESS_DENIED)

    def bind_socket(path):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.bind(path)
        s.close()
    t.add(b"special/socket.pdf", bind_socket, SPECIAL, ACCESS_DENIED)
    if os.geteuid() == 0:
        # A device that never ends if anyone reads it.
        def zero_device(path):
            os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 5))
        try:
            t.add(b"special/zero.txt", zero_device, SPECIAL, ACCESS_DENIED)
        except OSError as e:
            t.expected.pop(b"special/zero.txt", None)
            t.notes.append(f"no character device case: mknod failed ({e})")

    # Links: a loop through the tree, a two-link cycle, a dangling link and a
    # link to a file outside the folder. Links are never followed, so none of
    # them gets a line.
    links = os.path.join(t.root, b"links")
    os.makedirs(links)
    os.symlink(b"..", os.path.join(links, b"up-loop"))
    os.symlink(b"cycle-b.txt", os.path.join(links, b"cycle-a.txt"))
    os.symlink(b"cycle-a.txt", os.path.join(links, b"cycle-b.txt"))
    os.symlink(b"missing.docx", os.path.join(links, b"dangling.docx"))
    outside = os.path.join(os.path.dirname(t.root), b"outside.txt")
    with open(outside, "wb") as f:
        f.write("外部文件，不应被读取。".encode())
    os.symlink(outside, os.path.join(links, b"outside.txt"))

    # Removed by the test once the walk is over (see run_scan).
    t.text(b"later/vanishes.txt", status=None)


def lock_down(tree):
    """Permission cases, made last so that building needs no privilege."""
    if not tree.unprivileged:
        tree.notes.append("SKIP unreadable file and folders: the scan runs with root's "
                          "privileges (setpriv or the user nobody is missing)")
        return
    t = tree
    t.text(b"locked/secret.docx", status=SPECIAL, issue=ACCESS_DENIED)
    os.chmod(t.path(b"locked/secret.docx"), 0)
    # Mode 000: the folder cannot be listed; what it holds is never seen.
    t.text(b"closed/hidden-inside.txt")
    t.expected.pop(b"closed/hidden-inside.txt")
    os.chmod(t.path(b"closed"), 0)
    t.unlisted_dirs.append(b"closed")
    # Mode 111: it can be entered but not listed.
    t.text(b"no-list/inside.txt")
    t.expected.pop(b"no-list/inside.txt")
    os.chmod(t.path(b"no-list"), 0o111)
    t.unlisted_dirs.append(b"no-list")
    # Mode 444: it lists its names but no entry's status can be read, so
    # each entry gets an access-error line.
    t.text(b"names-only/listed.txt", status=ACCESS_ERROR_LINE)
    os.chmod(t.path(b"names-only"), 0o444)


# --------------------------------------------------------------------------
# Snapshots of the tree: everything the scan must leave as it was.

def content_digest(path):
    """SHA-256 over the data extents and their offsets: equal for equal
    content, and cheap on a sparse file."""
    h = hashlib.sha256()
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    except PermissionError:
        return "unreadable"
    try:
        size, pos = os.fstat(fd).st_size, 0
        while pos < size:
            try:
                data = os.lseek(fd, pos, os.SEEK_DATA)
            except OSError as e:
                if e.errno == errno.ENXIO:
                    break
                raise
            hole = os.lseek(fd, data, os.SEEK_HOLE)
            h.update(b"@%d:" % data)
            os.lseek(fd, data, os.SEEK_SET)
            left = hole - data
            while left > 0:
                chunk = os.read(fd, min(left, MIB))
                if not chunk:
                    break
                h.update(chunk)
                left -= len(chunk)
            pos = hole
        h.update(b"#%d" % size)
    finally:
        os.close(fd)
    return h.hexdigest()


def snapshot(root):
    entries = {}

    def visit(path, rel):
        try:
            st = os.lstat(path)
        except PermissionError:
            entries[rel] = {"status": "unreadable"}
            return
        info = {"type": stat.S_IFMT(st.st_mode), "mode": st.st_mode, "owner": (st.st_uid, st.st_gid),
                "inode": st.st_ino, "mtime_ns": st.st_mtime_ns}
        if stat.S_ISLNK(st.st_mode):
            info["target"] = os.readlink(path)
        elif stat.S_ISREG(st.st_mode):
            info["size"] = st.st_size
            info["content"] = content_digest(path)
        elif stat.S_ISDIR(st.st_mode):
            try:
                names = sorted(os.listdir(path))
            except PermissionError:
                names = None
            info["names"] = names
            for name in names or []:
                visit(os.path.join(path, name), os.path.join(rel, name) if rel else name)
        entries[rel] = info

    visit(root, b"")
    return entries


def compare_snapshots(before, after, allowed):
    """allowed: relative path -> the state the test itself gave it (None when removed)."""
    expected = dict(before)
    for rel, state in allowed.items():
        if state is None:
            expected.pop(rel, None)
        else:
            expected[rel] = {**before.get(rel, {}), **state}
    for rel in sorted(set(expected) | set(after)):
        shown = show(rel) or "<root>"
        if rel not in after:
            check(False, f"tree changed: {shown} disappeared")
        elif rel not in expected:
            check(False, f"tree changed: {shown} appeared")
        else:
            for key in sorted(set(expected[rel]) | set(after[rel])):
                check(expected[rel].get(key) == after[rel].get(key),
                      f"tree changed: {shown} {key}: {expected[rel].get(key)!r} -> {after[rel].get(key)!r}")


# --------------------------------------------------------------------------
# The scan, with a file removed and another one growing while it runs.

def show(rel):
    return rel.decode("utf-8", "backslashreplace")


def as_text(raw):
    """A path as the tool shows it: each byte that is not part of valid UTF-8
    becomes U+FFFD."""
    return re.sub("[\udc80-\udcff]", "\ufffd", raw.decode("utf-8", "surrogateescape"))


class Grower(threading.Thread):
    """Appends to a file until stopped, and remembers what the file must hold."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.stop = threading.Event()
        with open(path, "rb") as f:
            self.content = f.read()

    def run(self):
        line = "增长中的记录，每一行都在扫描期间追加。\n".encode() * 16
        while not self.stop.wait(0.01) and len(self.content) < MIB:
            with open(self.path, "ab") as f:
                f.write(line)
            self.content += line

    def state(self):
        """What the snapshot must find: the file as this thread left it."""
        with open(self.path, "rb") as f:
            check(f.read() == self.content, "grows.txt does not hold what was written to it")
        st = os.lstat(self.path)
        return {"mtime_ns": st.st_mtime_ns, "size": len(self.content),
                "content": content_digest(self.path)}


def run_scan(command, tree, env):
    """Runs the scan; removes later/vanishes.txt as soon as the walk has
    ended and lets grows.txt grow for the whole scan. Returns (exit status or
    None on time-out, stdout, stderr, what the test changed, seconds)."""
    vanishing = tree.path(b"later/vanishes.txt")
    changed = {}
    grower = Grower(tree.path(b"grows.txt"))
    grower.start()
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    err_lines = []

    def read_progress():
        for line in process.stderr:
            err_lines.append(line)
            # The first phase is reported after the walk, before any file is read.
            if "正在盘点资料".encode() in line and os.path.exists(vanishing):
                os.unlink(vanishing)
                changed[b"later/vanishes.txt"] = None
                later = tree.path(b"later")
                changed[b"later"] = {"mtime_ns": os.lstat(later).st_mtime_ns,
                                     "names": sorted(os.listdir(later))}

    reader = threading.Thread(target=read_progress, daemon=True)
    reader.start()
    out = bytearray()
    out_reader = threading.Thread(target=lambda: out.extend(process.stdout.read()), daemon=True)
    out_reader.start()
    try:
        status = process.wait(timeout=SCAN_BOUND_SECONDS)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        status = None
    elapsed = time.monotonic() - start
    reader.join(10)
    out_reader.join(10)
    grower.stop.set()
    grower.join()
    changed[b"grows.txt"] = grower.state()
    return status, bytes(out), b"".join(err_lines), changed, elapsed


# --------------------------------------------------------------------------
# Output checks.

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
        "source", "track", "wbr"}
# Inline SVG elements written in their short form.
SELF_CLOSED_OK = {"path", "rect", "circle", "line", "polyline", "polygon", "stop", "ellipse", "use"}
SECTIONS = ["体检结论与关键指标", "现有资料是什么", "现有资料能不能用", "最需要处理的问题", "建议规划的知识库"]


class StrictHtml(html.parser.HTMLParser):
    """Every element closed in order, and no event-handler attribute: a file
    name that reached the page unescaped would break one or the other."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.headings, self._h2 = [], [], [], None

    def handle_starttag(self, tag, attrs):
        for name, _ in attrs:
            if name.startswith("on"):
                self.errors.append(f"<{tag}> has an event handler attribute {name}")
        if tag not in VOID:
            self.stack.append(tag)
        if tag == "h2":
            self._h2 = []

    def handle_startendtag(self, tag, attrs):
        if tag not in VOID and tag not in SELF_CLOSED_OK:
            self.errors.append(f"<{tag}/> written self-closed")
        for name, _ in attrs:
            if name.startswith("on"):
                self.errors.append(f"<{tag}> has an event handler attribute {name}")

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append(f"</{tag}> closes <{self.stack[-1] if self.stack else 'nothing'}>"
                               f" at line {self.getpos()[0]}")
            if tag in self.stack:
                del self.stack[len(self.stack) - 1 - self.stack[::-1].index(tag):]
            return
        self.stack.pop()
        if tag == "h2" and self._h2 is not None:
            self.headings.append("".join(self._h2))
            self._h2 = None

    def handle_data(self, data):
        if self._h2 is not None:
            self._h2.append(data)


def check_report(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        page = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        check(False, f"report is not valid UTF-8: {e}")
        return
    parser = StrictHtml()
    parser.feed(page)
    parser.close()
    for error in parser.errors[:10]:
        check(False, "report: " + error)
    check(not parser.stack, f"report: elements left open: {parser.stack[:10]}")
    for title in SECTIONS:
        check(any(title in h for h in parser.headings), f"report: no section {title}")


def cell_text(value):
    """A name as the cell shows it: openpyxl leaves undone the _xHHHH_
    escapes that keep control characters out of the XML (spreadsheet
    programs decode them), and a leading apostrophe only keeps a name from
    being taken for a formula."""
    if not isinstance(value, str):
        return value
    value = unescape(value)
    return value[1:] if value[:1] == "'" and value[1:2] in ("=", "+", "-", "@") else value


def sheet_names(ws, first_row):
    """(file name, location) of every data row."""
    return collections.Counter(
        (cell_text(name), cell_text(where))
        for name, where in ws.iter_rows(min_row=first_row, max_col=2, values_only=True)
        if name is not None or where is not None)


def check_workbooks(out_dir, records):
    expected_all = collections.Counter((r["file_name"], r["relative_path"]) for r in records)
    expected_problems = collections.Counter(
        (r["file_name"], r["relative_path"]) for r in records if r["issues"])
    for file_name, sheet, first_row, expected in (
            ("完整文档台账.xlsx", "完整文档台账", 5, expected_all),
            ("文档整改清单.xlsx", "整改清单", 2, expected_problems)):
        path = os.path.join(out_dir, file_name)
        try:
            book = openpyxl.load_workbook(path)
        except Exception as e:  # any failure to open is the finding
            check(False, f"{file_name} does not open with openpyxl: {type(e).__name__}: {e}")
            continue
        if not check(sheet in book.sheetnames, f"{file_name}: no sheet {sheet}"):
            continue
        found = sheet_names(book[sheet], first_row)
        for key in (expected - found):
            check(False, f"{file_name}: no row for {key!r}")
        for key in (found - expected):
            check(False, f"{file_name}: row {key!r} matches no record")


def allows(expected, actual):
    if expected is None or expected == ACCESS_ERROR_LINE:
        return True
    return actual in expected if isinstance(expected, tuple) else actual == expected


def check_lines(tree, result, root_text):
    records = {r["relative_path"]: r for r in result["records"]}
    errors = result["access_errors"]
    sep = os.sep
    for rel, (status, issue) in sorted(tree.expected.items()):
        rel_text = as_text(rel).replace("/", sep)
        absolute = root_text + sep + rel_text
        record = records.get(rel_text)
        error_lines = [e for e in errors if e.startswith(absolute + ": ")]
        if record is None:
            check(error_lines, f"{show(rel)}: neither a record nor an access-error line")
            check(status in (None, ACCESS_ERROR_LINE),
                  f"{show(rel)}: an access-error line where a record was due: {error_lines[:1]}")
            continue
        check(not error_lines, f"{show(rel)}: both a record and an access-error line")
        check(status != ACCESS_ERROR_LINE, f"{show(rel)}: a record where an access-error line was due")
        check(allows(status, record["parse_status"]),
              f"{show(rel)}: parse status {record['parse_status']!r}, expected {status!r}")
        check(allows(issue, record["parse_issue"]),
              f"{show(rel)}: issue {record['parse_issue']!r}, expected {issue!r}")
    expected_texts = {as_text(rel).replace("/", sep) for rel in tree.expected}
    for path in records:
        check(path in expected_texts, f"record for an unexpected entry: {path!r}")
    # The link to a directory is counted once and not entered; links to files,
    # cycles and dangling links are dropped without a count.
    check(result["skipped_system_files"] == 1,
          f"skipped_system_files {result['skipped_system_files']}, expected 1 (links/up-loop)")
    for rel in tree.unlisted_dirs:
        directory = root_text + sep + as_text(rel)
        check(any(directory in e for e in errors), f"{show(rel)}: no access-error line for the folder")


def check_reading(records):
    """Reading results that say more than their status."""
    by_path = {r["relative_path"]: r for r in records}
    paragraphs = by_path.get("million-paragraphs.docx")
    if paragraphs:
        check(paragraphs["content_length"] == 4,
              f"million-paragraphs.docx: content length {paragraphs['content_length']}, "
              "expected the 4 characters after the empty paragraphs")
    corners = by_path.get("huge-dimension.xlsx")
    if corners:
        check(corners["content_length"] >= 8, "huge-dimension.xlsx: corner cells not read")
    repaired = by_path.get("broken-xref.pdf")
    if repaired:
        letters = sum(c.isalnum() for c in PDF_TEXT.decode())
        check(repaired["content_length"] == letters,
              f"broken-xref.pdf: content length {repaired['content_length']}, expected {letters}")
    sparse = by_path.get("sparse-2GiB.txt")
    if sparse:
        check(sparse["size_bytes"] == 2 * 1024 * MIB + 1, f"sparse-2GiB.txt: size {sparse['size_bytes']}")


# --------------------------------------------------------------------------

def main():
    scan = os.path.abspath(sys.argv[1])
    base = tempfile.mkdtemp(prefix="varnel-hostile-")
    os.chmod(base, 0o755)
    base_b = os.fsencode(base)
    command_prefix, env = [], dict(os.environ)
    unprivileged = os.geteuid() != 0
    owner = None
    if not unprivileged:
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            nobody = None
        if nobody is not None and shutil.which("setpriv"):
            prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                      "--clear-groups", "--"]
            # Some containers refuse the change of user.
            if subprocess.run(prefix + ["true"]).returncode == 0:
                owner = (nobody.pw_uid, nobody.pw_gid)
                command_prefix = prefix
                unprivileged = True
    # The program runs from a copy that the unprivileged user can reach.
    program = os.path.join(base, "bin", "varnel-scan")
    os.makedirs(os.path.dirname(program))
    shutil.copy2(scan, program)
    os.chmod(os.path.dirname(program), 0o755)
    results = os.path.join(base, "results")
    os.makedirs(results)
    env["HOME"] = results

    tree = Tree(os.path.join(base_b, "资料-体检".encode()), unprivileged)
    started = time.monotonic()
    build_tree(tree)
    lock_down(tree)
    if owner is not None:
        for path in (results, tree.root):
            os.lchown(path, *owner)
        for directory, dirs, files in os.walk(tree.root):
            for name in dirs + files:
                os.lchown(os.path.join(directory, name), *owner)
    print(f"built {len(tree.expected)} files in {time.monotonic() - started:.1f} s")
    for note in tree.notes:
        print(note)

    before = snapshot(tree.root)
    json_path = os.path.join(results, "scan.json")
    out_dir = os.path.join(results, "out")
    status, stdout, stderr, changed, elapsed = run_scan(
        command_prefix + [program, "--json", json_path, "-o", out_dir, os.fsdecode(tree.root)],
        tree, env)
    # The largest child so far: the scan (setpriv replaces itself with it).
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"scan: exit {status}, {elapsed:.1f} s, peak resident {peak // 1024} MiB")
    check(peak < PEAK_MEMORY_BOUND_KIB, f"the scan's peak resident memory was {peak // 1024} MiB")
    after = snapshot(tree.root)
    compare_snapshots(before, after, changed)

    if status is None:
        check(False, f"the scan did not end within {SCAN_BOUND_SECONDS} s; last progress: "
                     f"{stderr.decode(errors='replace').splitlines()[-1:]}")
    elif status != 0:
        check(False, f"the scan failed with status {status}: {stderr.decode(errors='replace')[-2000:]}")
    else:
        with open(json_path, "rb") as f:
            result = json.loads(f.read().decode("utf-8"))
        records = result["records"]
        root_text = result["root"]
        vanished = b"later/vanishes.txt" in changed
        print(f"{len(records)} records, {len(result['access_errors'])} access errors"
              + ("" if vanished else "; later/vanishes.txt was read before it could be removed"))
        for line in result["access_errors"]:
            print("  access error:", line)
        check_lines(tree, result, root_text)
        check_reading(records)
        summary = stdout.decode("utf-8").splitlines()[-1:]
        check(summary and summary[0].startswith(f"共检查 {len(records):,} 份资料"),
              f"summary line {summary!r} does not count {len(records)} documents")
        check_report(os.path.join(out_dir, "Varnel报告.html"))
        check_workbooks(out_dir, records)
        by_path = {r["relative_path"]: r for r in records}
        for rel in (b"later/vanishes.txt", b"grows.txt", b"page-tree-loop.pdf", b"names-only/listed.txt"):
            record = by_path.get(as_text(rel))
            print(f"  {show(rel)}: " + (f"{record['parse_status']} {record['parse_issue']}" if record
                                         else "no record"))

    if failures:
        print("\n".join(failures[:80]))
        print(f"{len(failures)} failure(s); the folder is kept in {base}")
        return 1
    restore_and_remove(base)
    print("hostile folder: every check passed")
    return 0


def restore_and_remove(base):
    # The locked folders need their permissions back before they can go.
    for directory, dirs, _ in os.walk(base):
        for name in dirs:
            path = os.path.join(directory, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)
    shutil.rmtree(base)


if __name__ == "__main__":
    sys.exit(main())
