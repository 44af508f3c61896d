#!/usr/bin/python3
"""What the knowledge-base package costs.

1. The Markdown of the Word documents that tests/kb_package/check_pandoc.py
   compares (Debian's, the project's and those it writes with python-docx):
   kb_markdown, one process for all (as the package reads them on the scan's
   pool), against `pandoc -t gfm`, one process a document, as a user would
   run it.
2. A 2,000-document folder of real Office files (make_tree --mix office):
   varnel-scan -o with and without --kb-package.

Usage: kb_package_pandoc.py BUILD_DIR WORK_DIR [--files N]
"""
import glob
import os
import shutil
import subprocess
import sys
import time

build, work = sys.argv[1:3]
files = int(sys.argv[sys.argv.index("--files") + 1]) if "--files" in sys.argv else 2000
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
kb_markdown = os.path.join(build, "bench", "kb_markdown")
scanner = os.path.join(build, "src", "varnel", "varnel-scan")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# The documents of the pandoc comparison, written by that script.
subprocess.run(["/usr/bin/python3", os.path.join(root, "tests/kb_package/check_pandoc.py"), kb_markdown, root,
                os.path.join(work, "documents")], check=True, capture_output=True)
documents = sorted(glob.glob(os.path.join(work, "documents", "*.docx")))
documents += [p for p in ["/usr/lib/python3/dist-packages/docx/templates/default.docx",
                          "/usr/lib/R/site-library/officer/doc_examples/example.docx",
                          "/usr/lib/R/site-library/officer/doc_examples/landscape.docx",
                          "/usr/lib/R/site-library/officer/template/template.docx",
                          "/usr/share/texmf/doc/fonts/lm-math/test-word-latinmodern_math.docx",
                          os.path.join(root, "tests/fixtures/office/sales_report.docx")] if os.path.exists(p)]


def best_of(runs, fn):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


ours = best_of(3, lambda: subprocess.run([kb_markdown, "--time", *documents], check=True, capture_output=True))
theirs = best_of(3, lambda: [subprocess.run(["pandoc", "-f", "docx", "-t", "gfm", d], check=True,
                                            capture_output=True) for d in documents])
print(f"{len(documents)} Word documents: kb_markdown {ours * 1000:.0f} ms, "
      f"pandoc -t gfm one process each {theirs * 1000:.0f} ms ({theirs / ours:.0f}x)")

tree = os.path.join(work, "资料")
subprocess.run([os.path.join(build, "bench", "make_tree"), tree, "--files", str(files), "--mix", "office"],
               check=True, capture_output=True)


def scan(extra, out):
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([scanner, "-q", "-o", out, *extra, tree], check=True, capture_output=True)


plain = best_of(3, lambda: scan([], os.path.join(work, "out-plain")))
package = best_of(3, lambda: scan(["--kb-package"], os.path.join(work, "out-package")))
listed = open(os.path.join(work, "out-package", "知识库入库包", "入库清单.csv"), encoding="utf-8-sig").read()
written = sum(1 for line in listed.splitlines()[1:] if ",是," in line)
print(f"{files} files ({written} into the package): scan and outputs {plain:.2f} s, "
      f"with --kb-package {package:.2f} s (+{(package - plain) / plain:.0%})")
