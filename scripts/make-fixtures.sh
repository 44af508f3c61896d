#!/usr/bin/env bash
# Regenerates the real-document fixtures under tests/fixtures/pdf and
# tests/fixtures/office from the sources written out below, with the same
# producers each time (LibreOffice, cairo, ReportLab, Ghostscript, img2pdf,
# qpdf). The tools come from `scripts/install-deps.sh --fixtures`. CI does
# not run this: the generated files are committed. Contents are identical
# from run to run; time stamps, document ids and encryption salts differ.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PDF_DIR="$ROOT/tests/fixtures/pdf"
OFFICE_DIR="$ROOT/tests/fixtures/office"

for tool in soffice gs img2pdf qpdf pdftocairo; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --fixtures" >&2; exit 1; }
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$PDF_DIR" "$OFFICE_DIR"

# A private LibreOffice profile keeps the user's settings out of the files.
soffice_convert() {  # filter, source, output folder
  soffice -env:UserInstallation="file://$WORK/profile" --headless --norestore \
    --convert-to "$1" --outdir "$3" "$2" >/dev/null 2>&1
}

NS='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"'

FONT_DECLS='<office:font-face-decls>
  <style:font-face style:name="WenQuanYi Micro Hei" svg:font-family="&apos;WenQuanYi Micro Hei&apos;"/>
 </office:font-face-decls>'

TEXT_PROPS='<style:text-properties style:font-name="WenQuanYi Micro Hei" style:font-name-asian="WenQuanYi Micro Hei"
   fo:font-size="12pt" style:font-size-asian="12pt" fo:language="zh" fo:country="CN"
   style:language-asian="zh" style:country-asian="CN"/>'

# A text document; $1 is the body (text:p, text:h, table:table elements).
# Paragraph style "PB" starts a new page.
write_fodt() {
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 $FONT_DECLS
 <office:styles>
  <style:default-style style:family="paragraph">$TEXT_PROPS</style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="PB" style:family="paragraph"><style:paragraph-properties fo:break-before="page"/></style:style>
 </office:automatic-styles>
 <office:body><office:text>
$1
 </office:text></office:body>
</office:document>
EOF
}

# ---------------------------------------------------------------- PDF ---

POLICY_BODY='<text:h text:outline-level="1">差旅费用报销管理办法</text:h>
<text:p>第一条 为规范公司差旅费用的报销流程，控制经营成本，根据国家有关规定并结合公司实际情况，制定本办法。</text:p>
<text:p>第二条 本办法适用于公司全体正式员工及试用期员工。员工出差前应在办公系统提交出差申请，经部门负责人审批后方可出行。</text:p>
<text:p>第三条 住宿标准：一线城市每人每晚不超过500元，其他城市每人每晚不超过350元。超出标准的部分由员工个人承担。</text:p>
<text:p>第四条 员工应在出差结束后10个工作日内提交报销单，并附发票原件。财务部在收到完整单据后5个工作日内完成审核与付款。</text:p>'

write_fodt "$POLICY_BODY" > "$WORK/cjk_text.fodt"
soffice_convert pdf:writer_pdf_Export "$WORK/cjk_text.fodt" "$WORK"
cp "$WORK/cjk_text.pdf" "$PDF_DIR/cjk_libreoffice.pdf"
# The same page rewritten by cairo, which stores the font as an embedded
# CID-keyed TrueType subset (Identity-H) instead of simple fonts.
pdftocairo -pdf "$WORK/cjk_text.pdf" "$PDF_DIR/cjk_cid_embedded.pdf"

# A CID font that is not embedded (STSong-Light with the UniGB-UCS2-H
# CMap), as ReportLab writes Chinese by default; readers need the CMap
# files of poppler-data to get its text.
/usr/bin/python3 - "$PDF_DIR/cjk_cid_not_embedded.pdf" <<'PY'
import sys
from reportlab.lib.pagesizes import A4
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.cidfonts import UnicodeCIDFont
from reportlab.pdfgen import canvas

pdfmetrics.registerFont(UnicodeCIDFont("STSong-Light"))
page = canvas.Canvas(sys.argv[1], pagesize=A4, invariant=1)
page.setFont("STSong-Light", 14)
y = 780
for line in ["员工考勤管理规定",
             "一、工作时间为每周一至周五上午9:00至下午6:00。",
             "二、员工迟到或早退超过30分钟的，按半天事假处理。",
             "三、请假须提前在办公系统提交申请，由部门负责人审批。"]:
    page.drawString(60, y, line)
    y -= 28
page.showPage()
page.save()
PY

# Three pages of exactly ten content characters each (30 in all), and the
# same with one character fewer on the last page (29).
write_fodt '<text:p>差旅费用报销管理办法</text:p>
<text:p text:style-name="PB">第二章审批流程与时限</text:p>
<text:p text:style-name="PB">第三章附则自发布日起</text:p>' > "$WORK/three_pages_30.fodt"
write_fodt '<text:p>差旅费用报销管理办法</text:p>
<text:p text:style-name="PB">第二章审批流程与时限</text:p>
<text:p text:style-name="PB">第三章附则自发布起</text:p>' > "$WORK/three_pages_29.fodt"
for name in three_pages_30 three_pages_29; do
  soffice_convert pdf:writer_pdf_Export "$WORK/$name.fodt" "$WORK"
  cp "$WORK/$name.pdf" "$PDF_DIR/$name.pdf"
done

# Encrypted copies: one needs a password to open; one only restricts
# editing and printing (empty user password) and must read normally; the
# latter also in the older 128-bit RC4 form that many producers still write.
rm -f "$PDF_DIR"/encrypted_*.pdf
qpdf --encrypt 'user-1234' 'owner-5678' 256 -- "$WORK/cjk_text.pdf" "$PDF_DIR/encrypted_user_password.pdf"
qpdf --encrypt '' 'owner-5678' 256 --modify=none --print=none -- \
  "$WORK/cjk_text.pdf" "$PDF_DIR/encrypted_owner_only.pdf"
qpdf --allow-weak-crypto --encrypt '' 'owner-5678' 128 --use-aes=n --modify=none -- \
  "$WORK/cjk_text.pdf" "$PDF_DIR/encrypted_owner_only_rc4.pdf"

# A scanned-like document: the text pages rendered to a coarse grey image
# and wrapped into a PDF without any text layer.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r48 -o "$WORK/scan-%d.png" "$WORK/cjk_text.pdf"
img2pdf --pagesize A4 -o "$PDF_DIR/scanned_image_only.pdf" "$WORK"/scan-*.png

# ------------------------------------------------------------- Office ---

REPORT_BODY='<text:h text:outline-level="1">2024年度华东区销售工作总结</text:h>
<text:p>本年度华东区实现销售收入3860万元，同比增长12%。重点客户续约率达到92%，新签约客户47家。</text:p>
<text:p>下一年度将继续加强渠道建设，完善客户服务体系，提升售后响应速度。</text:p>
<table:table table:name="季度业绩">
 <table:table-column table:number-columns-repeated="3"/>
 <table:table-row>
  <table:table-cell office:value-type="string"><text:p>季度</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>销售额（万元）</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>负责人</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell office:value-type="string"><text:p>第一季度</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>820</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>王经理</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell office:value-type="string"><text:p>第二季度</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>960</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>李经理</text:p></table:table-cell>
 </table:table-row>
</table:table>'

write_fodt "$REPORT_BODY" > "$WORK/sales_report.fodt"
soffice_convert 'docx:MS Word 2007 XML' "$WORK/sales_report.fodt" "$WORK"
cp "$WORK/sales_report.docx" "$OFFICE_DIR/sales_report.docx"
# The older binary Word format under a .docx name, as users rename files.
soffice_convert 'doc:MS Word 97' "$WORK/sales_report.fodt" "$WORK"
cp "$WORK/sales_report.doc" "$OFFICE_DIR/legacy_word97_named.docx"

# A workbook: a merged title row above the header, formulas, two sheets.
cell() { echo "<table:table-cell office:value-type=\"string\"><text:p>$1</text:p></table:table-cell>"; }
num() { echo "<table:table-cell office:value-type=\"float\" office:value=\"$1\"><text:p>$1</text:p></table:table-cell>"; }
formula() { echo "<table:table-cell table:formula=\"of:=$1\" office:value-type=\"float\" office:value=\"$2\"><text:p>$2</text:p></table:table-cell>"; }
ledger_row() {  # row number, date, customer, product, quantity, price
  echo "<table:table-row>$(cell "$2")$(cell "$3")$(cell "$4")$(num "$5")$(num "$6")$(formula "[.D$1]*[.E$1]" $(($5 * $6)))</table:table-row>"
}
cat > "$WORK/sales_ledger.fods" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 $FONT_DECLS
 <office:styles>
  <style:default-style style:family="table-cell">$TEXT_PROPS</style:default-style>
 </office:styles>
 <office:body><office:spreadsheet>
  <table:table table:name="销售台账">
   <table:table-column table:number-columns-repeated="6"/>
   <table:table-row>
    <table:table-cell table:number-columns-spanned="6" office:value-type="string"><text:p>2024年华东区销售台账</text:p></table:table-cell>
    <table:covered-table-cell table:number-columns-repeated="5"/>
   </table:table-row>
   <table:table-row>$(cell 日期)$(cell 客户名称)$(cell 产品)$(cell 数量)$(cell 单价)$(cell 金额)</table:table-row>
   $(ledger_row 3 2024-01-15 上海华信贸易有限公司 办公椅 20 450)
   $(ledger_row 4 2024-02-03 杭州明远科技有限公司 会议桌 4 2800)
   $(ledger_row 5 2024-03-21 南京瑞丰物流有限公司 文件柜 12 960)
   $(ledger_row 6 2024-04-08 苏州嘉禾电子有限公司 办公椅 35 450)
   <table:table-row>$(cell 合计)<table:table-cell/><table:table-cell/>$(formula "SUM([.D3:.D6])" 71)<table:table-cell/>$(formula "SUM([.F3:.F6])" 47470)</table:table-row>
  </table:table>
  <table:table table:name="客户名录">
   <table:table-column table:number-columns-repeated="3"/>
   <table:table-row>$(cell 客户名称)$(cell 所在城市)$(cell 客户等级)</table:table-row>
   <table:table-row>$(cell 上海华信贸易有限公司)$(cell 上海)$(cell A)</table:table-row>
   <table:table-row>$(cell 杭州明远科技有限公司)$(cell 杭州)$(cell B)</table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
EOF
soffice_convert 'xlsx:Calc MS Excel 2007 XML' "$WORK/sales_ledger.fods" "$WORK"
cp "$WORK/sales_ledger.xlsx" "$OFFICE_DIR/sales_ledger.xlsx"

# A presentation: two slides, each with a title and a body text box.
slide() {  # name, title, body paragraphs...
  local name="$1" title="$2"; shift 2
  local body=""
  for p in "$@"; do body+="<text:p>$p</text:p>"; done
  cat <<EOF
  <draw:page draw:name="$name" draw:master-page-name="Default">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="24cm" svg:height="3cm">
    <draw:text-box><text:p>$title</text:p></draw:text-box>
   </draw:frame>
   <draw:frame presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="24cm" svg:height="12cm">
    <draw:text-box>$body</draw:text-box>
   </draw:frame>
  </draw:page>
EOF
}
cat > "$WORK/product_intro.fodp" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
 $FONT_DECLS
 <office:styles>
  <style:default-style style:family="graphic">$TEXT_PROPS</style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Default" style:page-layout-name="PM1"/>
 </office:master-styles>
 <office:body><office:presentation>
$(slide 第1页 智能仓储管理系统产品介绍 "面向中小企业的一体化仓储解决方案" "支持入库、出库、盘点与库存预警")
$(slide 第2页 实施流程与服务承诺 "第一阶段：需求调研与方案设计，约2周" "第二阶段：系统部署与数据迁移，约3周" "提供7×24小时客户服务热线")
 </office:presentation></office:body>
</office:document>
EOF
soffice_convert 'pptx:Impress MS PowerPoint 2007 XML' "$WORK/product_intro.fodp" "$WORK"
cp "$WORK/product_intro.pptx" "$OFFICE_DIR/product_intro.pptx"

ls -l "$PDF_DIR" "$OFFICE_DIR"
