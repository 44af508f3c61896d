#!/usr/bin/env python3
"""Two real check-ups of one folder with real changes between them, the second
with --compare: the comparison in --json and the progress page, the ways a
previous result is refused (one line, no failed scan), and the three outputs
byte for byte the same as those of a run without --compare (the report's date
and the workbooks' creation time masked).

Usage: compare_runs.py VARNEL_SCAN SAMPLE_DOCUMENTS FIXTURES WORK_DIR
"""
import io
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

scanner, samples, fixtures, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
folder = os.path.join(work, "资料")
shutil.copytree(samples, folder)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    return subprocess.run([scanner, "--quiet", *args], capture_output=True, text=True, timeout=120)


def out(name):
    return os.path.join(work, name)


first = run("-o", out("第一次"), folder)
assert first.returncode == 0, first.stderr
check(os.path.isfile(os.path.join(out("第一次"), "体检结果.json")), "the first run keeps its result")
check(not os.path.exists(os.path.join(out("第一次"), "整改进展.html")), "no progress page without --compare")

# The rectification: the encrypted PDF replaced by a readable one, the
# duplicate copy deleted, a document renamed, a new scanned PDF, a new phone
# number in a notice.
shutil.copy(os.path.join(fixtures, "pdf", "cjk_cid_not_embedded.pdf"), os.path.join(folder, "人事", "加密的员工花名册.pdf"))
os.remove(os.path.join(folder, "制度流程", "差旅费报销管理办法（副本）.md"))
os.rename(os.path.join(folder, "销售", "报价数据.csv"), os.path.join(folder, "销售", "报价数据_2026.csv"))
with open(os.path.join(fixtures, "pdf", "scanned_image_only.pdf"), "rb") as source:
    scanned = source.read() + b"\n% another scan\n"  # other bytes, so not a copy of the first scan
with open(os.path.join(folder, "人事", "入职登记表扫描件.pdf"), "wb") as target:
    target.write(scanned)
with open(os.path.join(folder, "人事", "员工薪酬调整通知.txt"), "a", encoding="utf-8") as notice:
    notice.write("\n如有疑问请致电 13912345678。\n")

second = run("--compare", out("第一次"), "-o", out("第二次"), "--json", out("second.json"), folder)
assert second.returncode == 0, second.stderr
printed = second.stdout.splitlines()
page_path = os.path.join(os.path.realpath(out("第二次")), "整改进展.html")
check(page_path in printed, f"the progress page's path is printed: {printed}")
# Standard error has the comparison's headline alone, as the page states it.
check(re.fullmatch(r"上次体检 \d{4}年\d{2}月\d{2}日：暂不能使用 3 份 → 本次 1 份\n", second.stderr) is not None,
      f"the headline alone on standard error: {second.stderr!r}")

with open(out("second.json"), encoding="utf-8") as f:
    result = json.load(f)
comparison = result["comparison"]
lists = comparison["lists"]


def entry(list_name, path):
    return next((e for e in lists[list_name] if e["path"] == path), None)


fixed = entry("improved", "人事/加密的员工花名册.pdf")
check(fixed is not None and fixed["before"] == "暂不能使用" and "文件已加密，需要提供可读取版本" in fixed["fixed_issues"],
      f"the fixed encrypted PDF is improved: {fixed}")
removed = entry("removed", "制度流程/差旅费报销管理办法（副本）.md")
check(removed is not None and removed["before"] == "暂不能使用", f"the removed copy: {removed}")
kept = entry("newly_usable", "制度流程/差旅费报销管理办法.md")
check(kept is not None and kept["fixed_issues"] == ["发现完全相同的资料（建议保留本文件）"],
      f"the kept copy became usable: {kept}")
renamed = entry("still_blocked", "销售/报价数据_2026.csv")
check(renamed is not None and renamed["previous_path"] == "销售/报价数据.csv"
      and renamed["remaining_issues"] == ["第一版暂不支持读取此类文件"], f"the renamed file is still blocked: {renamed}")
check(comparison["moved"] == 1, "one moved document")
added = entry("added", "人事/入职登记表扫描件.pdf")
check(added is not None and "疑似扫描文件，需要先识别文字" in added["new_issues"], f"the new scanned PDF: {added}")
check(all(e["path"] != "销售/报价数据_2026.csv" for e in lists["added"]), "a renamed file is not also added")
phones = next((f for f in comparison["totals"]["sensitive_hits"] if f["label"] == "手机号码"), None)
check(phones == {"label": "手机号码", "before": 3, "after": 4}, f"the new phone number is counted: {phones}")
blocked = comparison["totals"]["not_ready"]
check(blocked["before"] == 3 and blocked["after"] == 1, f"not ready 3 → 1: {blocked}")

with open(page_path, encoding="utf-8") as f:
    page = f.read()
check(re.search(r"上次体检 \d{4}年\d{2}月\d{2}日：暂不能使用 3 份 → 本次 1 份", page) is not None, "the headline")
for title in ("已可直接使用", "有所改善", "仍暂不能使用", "新增资料", "已移除资料"):
    check(f"<h3>{title}<small>" in page, f"the list {title}")
check("由“销售/报价数据.csv”移动或改名而来" in page, "the row of the renamed file says so")
check("http" not in page.replace("http-equiv", ""), "no address in the page")

# The three outputs do not depend on the comparison.
third = run("-o", out("第三次"), folder)
assert third.returncode == 0, third.stderr


def masked_report(path):
    with open(path, encoding="utf-8") as f:
        return re.sub(r"体检日期：\d{4}年\d{2}月\d{2}日", "体检日期：", f.read())


def masked_workbook(path):
    members = []
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            data = z.read(info)
            if info.filename == "docProps/core.xml":
                data = re.sub(rb"(<dcterms:(?:created|modified)[^>]*>)[^<]*", rb"\1", data)
            members.append((info.filename, data))
    return members


check(masked_report(os.path.join(out("第二次"), "Varnel报告.html")) == masked_report(os.path.join(out("第三次"), "Varnel报告.html")),
      "the report is the same with and without --compare")
for name in ("文档整改清单.xlsx", "完整文档台账.xlsx"):
    check(masked_workbook(os.path.join(out("第二次"), name)) == masked_workbook(os.path.join(out("第三次"), name)),
          f"{name} is the same with and without --compare")

# --json - with --compare: one JSON document on standard output with the
# comparison; without --compare none.
piped = run("--compare", os.path.join(out("第一次"), "体检结果.json"), "--json", "-", folder)
check(piped.returncode == 0 and "comparison" in json.loads(piped.stdout), "--json - carries the comparison")
plain = run("--json", "-", folder)
check("comparison" not in json.loads(plain.stdout), "no comparison without --compare")

# Previous results that cannot be used: one line, the scan still succeeds.
os.makedirs(out("空文件夹"))
with open(out("损坏.json"), "w", encoding="utf-8") as f:
    f.write('{"format": "varnel-result", "format_version": 1, "records": [')
with open(os.path.join(out("第一次"), "体检结果.json"), encoding="utf-8") as f:
    future = json.load(f)
future["format_version"] = 2
with open(out("未来.json"), "w", encoding="utf-8") as f:
    json.dump(future, f, ensure_ascii=False)
other_folder = os.path.join(work, "另一个资料")
shutil.copytree(samples, other_folder)
for previous, scanned, line_start in (
    (out("不存在.json"), folder, "未与上次对比：找不到上次的体检结果："),
    (out("空文件夹"), folder, "未与上次对比：文件夹中没有上次的体检结果（体检结果.json）："),
    (out("损坏.json"), folder, "未与上次对比：上次的体检结果已损坏，无法读取："),
    (out("未来.json"), folder, "未与上次对比：上次的体检结果格式版本为 2，本版本只能读取版本 1："),
    (out("第一次"), other_folder, "未与上次对比：上次的体检结果来自另一个文件夹（"),
):
    target = out("拒绝")
    shutil.rmtree(target, ignore_errors=True)
    refused = run("--compare", previous, "-o", target, "--json", out("refused.json"), scanned)
    lines = refused.stderr.splitlines()
    check(refused.returncode == 0, f"{previous}: the scan succeeds ({refused.returncode})")
    check(len(lines) == 1 and lines[0].startswith(line_start), f"{previous}: one line {line_start!r}: {lines}")
    check(not os.path.exists(os.path.join(target, "整改进展.html")), f"{previous}: no progress page")
    check(os.path.isfile(os.path.join(target, "体检结果.json")), f"{previous}: the result is still kept")
    with open(out("refused.json"), encoding="utf-8") as f:
        check("comparison" not in json.load(f), f"{previous}: no comparison in the JSON")

# A reused output folder: a page of an earlier comparison that this export
# does not write, and temporary files a killed export of ours left, go; a
# file of the user's that only looks alike stays.
reused = out("第二次")
for name in (".文档整改清单.xlsx.123456.tmp", ".体检结果.json.99.tmp", ".文档整改清单.xlsx.7.tmp.AbCdEf"):
    with open(os.path.join(reused, name), "wb") as f:
        f.write(b"half-written")
with open(os.path.join(reused, ".备注.txt.1.tmp"), "w") as f:
    f.write("the user's")
again = run("-o", reused, folder)
assert again.returncode == 0, again.stderr
left = sorted(os.listdir(reused))
check(left == [".备注.txt.1.tmp", "Varnel报告.html", "体检结果.json", "体检缓存.bin", "完整文档台账.xlsx", "文档整改清单.xlsx"],
      f"a reused folder holds this export's files only: {left}")

# Names that are not UTF-8 (GBK from a Windows archive), of the folder and of
# two files that show alike: the untouched one stays, the deleted one is removed.
gbk_folder = os.path.join(work.encode(), "资料".encode("gbk"))
os.makedirs(gbk_folder)
for name, text in (("报告.txt", "第一份资料的正文，内容足够长，可以直接使用。" * 5), ("告示.txt", "第二份资料的正文。" * 5)):
    with open(os.path.join(gbk_folder, name.encode("gbk")), "w", encoding="utf-8") as f:
        f.write(text)
gbk_first = subprocess.run([scanner, "--quiet", "-o", out("GBK第一次"), gbk_folder], capture_output=True, timeout=120)
assert gbk_first.returncode == 0, gbk_first.stderr
os.remove(os.path.join(gbk_folder, "告示.txt".encode("gbk")))
gbk_second = subprocess.run([scanner, "--quiet", "--compare", out("GBK第一次"), "--json", out("gbk.json"), gbk_folder],
                            capture_output=True, timeout=120)
check(gbk_second.returncode == 0 and "未与上次对比".encode() not in gbk_second.stderr,
      f"GBK names compared: {gbk_second.stderr.decode(errors='replace')}")
with open(out("gbk.json"), encoding="utf-8") as f:
    gbk = json.load(f).get("comparison")
check(gbk is not None and gbk["unchanged"] == 1 and len(gbk["lists"]["removed"]) == 1
      and not gbk["lists"]["worse"] and not gbk["lists"]["added"], f"GBK names paired by their bytes: {gbk}")

# Usage errors: no value, and an inventory, which judges nothing to compare.
for args in (["--compare"], ["--compare", "", folder], ["--inventory-only", "--compare", out("第一次"), folder]):
    usage = run(*args)
    check(usage.returncode == 2 and usage.stderr.startswith("varnel-scan: "), f"{args}: a usage error: {usage.stderr!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
