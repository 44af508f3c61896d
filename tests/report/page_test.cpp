/*
 * Checks the HTML report as text and as a file. The page tests build a scan result with the
 * fixture's helpers, render it with render_report_on() and look for literal pieces of markup, so a
 * change of wording or attribute order has to be made here as well. The contact tests check the
 * fixed parts of the page, decode the embedded QR image and let an outside reader scan it. The
 * export tests run export_report() on scratch folders and check where the report lands, that it
 * replaces an older one, and that failures reach the caller without an extra entry in the folder.
 */
#include "varnel/report/page.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "report/report_fixture.hpp"
#include "support/test_support.hpp"
#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/contact_assets/wechat_qr.hpp"
#include "varnel/report/contact_section.hpp"
#include "varnel/report/style_sheet.hpp"

namespace varnel::report {
namespace {

namespace fs = std::filesystem;
using testing::record;
using testing::scan;
using testing::with_issues;

// Gives the text after the first `from` up to the next `to`. In "[x]" with "[" and "]", start is 0
// and end 2, so one character from position 1 is taken. A missing `from` gives a marker that shows
// up in the failure message; a missing `to` gives the rest of the text.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const auto start = text.find(from);
  if (start == std::string::npos) return "<missing " + from + ">";
  const auto end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end - start - from.size());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(CompanyAndFolder, TitleEyebrowAndScope) {
  struct Case {
    std::string root;
    std::optional<std::string_view> company;
    std::string title, eyebrow, scope;
  };
  // Without a company, or with an empty one, the folder's name stands in, and for `/`, which has
  // none, the word 企业. A company of spaces is different: it is trimmed to nothing and leaves the
  // eyebrow empty. Trimming also takes U+3000, the wide space. The last case shows that company
  // and folder are both escaped.
  const Case cases[] = {
      {"/data/2026资料", std::nullopt, "2026资料Varnel报告", "2026资料", "2026资料"},
      {"/data/2026资料", "", "2026资料Varnel报告", "2026资料", "2026资料"},
      {"/data/2026资料/", std::nullopt, "2026资料Varnel报告", "2026资料", "2026资料"},
      {"/data/x", "  星辰科技\u3000", "星辰科技Varnel报告", "星辰科技", "x"},
      {"/data/x", "   ", "Varnel报告", "", "x"},
      {"/", std::nullopt, "企业Varnel报告", "企业", ""},
      {"/data/R&D <组>", "A&B \"公司\" 'X' <Y>", "A&amp;B &quot;公司&quot; &#x27;X&#x27; &lt;Y&gt;Varnel报告",
       "A&amp;B &quot;公司&quot; &#x27;X&#x27; &lt;Y&gt;", "R&amp;D &lt;组&gt;"},
  };
  for (const auto& c : cases) {
    const std::string page = render_report_on(scan({}, c.root), c.company, "2026年05月01日");
    EXPECT_EQ(between(page, "<title>", "</title>"), c.title) << c.root;
    EXPECT_EQ(between(page, "<div class=\"eyebrow\">", "</div>"), c.eyebrow) << c.root;
    EXPECT_EQ(between(page, "<span>体检范围：", "</span>"), c.scope) << c.root;
  }
}

TEST(Hero, DateSubtitleAndBrandLine) {
  EXPECT_EQ(date_text(CalendarTime{2026, 5, 1}), "2026年05月01日");
  // Today's date is not known here, so its shape is checked: four, two and two digits.
  EXPECT_TRUE(std::regex_match(today_text(), std::regex("\\d{4}年\\d{2}月\\d{2}日")));

  const std::string page =
      render_report_on(scan(std::vector<FileRecord>(12345, record("a"))), std::nullopt, "2026年05月01日");
  EXPECT_NE(page.find("<h1>Varnel报告</h1><p class=\"subtitle\">本次共盘点 12,345 份资料</p>"
                      "<div class=\"hero-meta\"><span>体检日期：2026年05月01日</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<div class=\"brand-line\">" + std::string(BRAND_NAME) +
                      "<br><span style=\"font-weight:400;font-size:14px;opacity:.8\">"
                      "专注企业知识库规划、知识治理与RAG项目落地</span></div></header><main>"),
            std::string::npos);
}

TEST(Page, SkeletonInOrder) {
  const std::string page = render_report_on(scan({record("a")}), "公司", "2026年05月01日");
  EXPECT_TRUE(page.starts_with("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                               "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                               "<title>公司Varnel报告</title><style>" +
                               std::string(STYLE_SHEET) + "</style></head><body><div class=\"report\">"));
  // Fragments of the page in reading order. Text that depends on the scan lies in the gaps between
  // them; the last one runs unbroken from the call to action to the end of the document.
  const std::string pieces[] = {
      "<section><div class=\"section-head\"><h2><span class=\"section-no\">01</span>体检结论与关键指标</h2></div>"
      "<div class=\"lead\">",
      "</div><div class=\"metrics\"><article class=\"metric-card blue\">",
      "<p class=\"note\">说明：可直接解析、需特殊处理、暂无法解析三项之和等于总文档数；疑似重复文档是交叉指标，不参与相加。</p></section>",
      "<h2><span class=\"section-no\">02</span>现有资料是什么</h2></div><div class=\"two-col\"><article class=\"panel\">"
      "<h3>格式分布</h3><div class=\"donut-wrap\">",
      "</article><article class=\"panel\"><h3>文档长度分布</h3><div class=\"bar-chart\">",
      "<p class=\"note\">篇幅根据工具能够读取到的文字统计，仅用于了解资料的大致情况。</p></article></div></section>",
      "<h2><span class=\"section-no\">03</span>现有资料能不能用</h2></div><article class=\"panel\"><div class=\"status-stack\">",
      "<h3 style=\"margin-top:26px\">三种结果是怎么判断的</h3><div class=\"standards\">",
      "<h2><span class=\"section-no\">04</span>最需要处理的问题</h2></div><article class=\"panel\">",
      "<h2><span class=\"section-no\">05</span>建议规划的知识库</h2></div><div class=\"kb-grid\">",
      "</section>" + cta_section() +
          "<p class=\"footnote\">本报告由本地工具自动生成，结果用于知识库建设前的初步盘点，不替代企业内部的业务、法律与安全判断。</p>"
          "</main></div>" + contact_dialog() + dialog_script() + "</body></html>",
  };
  std::size_t at = 0;
  for (const auto& piece : pieces) {
    // Searching from the end of the previous piece makes the test fail on a wrong order, not just
    // on a missing piece.
    const auto found = page.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece;
    at = found + piece.size();
  }
  // Nothing may follow the last piece: it has to end where the page ends.
  EXPECT_EQ(at, page.size());
}

TEST(Page, ProblemSectionWithoutAndWithProblems) {
  const std::string none = render_report_on(scan({record("a")}), std::nullopt, "d");
  EXPECT_NE(none.find("<article class=\"panel\"><div class=\"bar-chart\"></div><table><thead><tr><th>主要问题</th>"
                      "<th>涉及文档举例</th><th>建议处理方式</th></tr></thead><tbody><tr><td colspan=\"3\">未发现集中问题"
                      "</td></tr></tbody></table><p class=\"note\">同一份资料可能同时存在多个问题，以上数量不与资料总数直接相加。"
                      "敏感信息只显示风险类别和命中数量，不在报告中展示具体号码或原文。</p></article><div class=\"actions\">"
                      "<strong>建议按这个顺序开始整改：</strong><ol><li>打开《文档整改清单》，先筛选“优先处理”，"
                      "给每份资料指定负责人和完成时间；</li>"),
            std::string::npos);
  EXPECT_NE(none.find("确认“暂不能使用”和“整理后使用”的数量是否下降。</li></ol></div></section>"), std::string::npos);

  // The issue 内容较短 is counted under the problem 内容为空或过少 and also shown as given beside the file's
  // name. As the one problem present, its bar has the full width of 100.00%. The angle brackets in
  // the name show that it is escaped.
  const std::string some =
      render_report_on(scan({with_issues(record("<a>.docx"), "内容较短")}), std::nullopt, "d");
  EXPECT_NE(some.find("<span class=\"bar-label\" style=\"width:150px\">内容为空或过少</span><span class=\"bar-track\">"
                      "<span class=\"bar-fill\" style=\"width:100.00%;background:#f59e0b\">"),
            std::string::npos);
  EXPECT_NE(some.find("<tbody><tr><td><strong>内容为空或过少</strong><div class=\"problem-count\">1份</div></td>"
                      "<td><ul class=\"example-list\"><li><strong>&lt;a&gt;.docx</strong><span>内容较短</span></li></ul></td>"
                      "<td class=\"recommendation\">打开原文件核对是否为空"),
            std::string::npos);
}

TEST(StyleSheet, EveryRuleWellFormedAndBlocksInOrder) {
  std::istringstream lines{std::string(STYLE_SHEET)};
  std::vector<std::string> media;
  std::size_t rules = 0;
  bool in_block = false;
  // Reads the sheet as a small state machine: a line is the start of a media block, its closing
  // brace or one whole rule. Blocks must not nest.
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("@media")) {
      ASSERT_FALSE(in_block);
      ASSERT_TRUE(line.ends_with("{"));
      media.push_back(line);
      in_block = true;
    } else if (line == "}") {
      ASSERT_TRUE(in_block);
      in_block = false;
    } else {
      // selector{declarations}, no ";" after the last declaration
      EXPECT_TRUE(std::regex_match(line, std::regex(R"([^{};]+\{[^{}]*[^{};]\})"))) << line;
      ++rules;
    }
  }
  EXPECT_FALSE(in_block);
  // The order matters in the browser: on a screen 600px wide both width conditions hold, and
  // between equal selectors the later 680px rule wins.
  EXPECT_EQ(media, (std::vector<std::string>{"@media(max-width:800px){", "@media(max-width:680px){", "@media print{"}));
  // Just the sum of 144 is compared; rules inside and outside the blocks go into the same counter.
  EXPECT_EQ(rules, 124u + 7u + 8u + 5u);
  EXPECT_TRUE(STYLE_SHEET.starts_with(":root{--blue:#1746a2;"));
  EXPECT_NE(STYLE_SHEET.find("\n.empty{color:var(--muted)}\n@media(max-width:800px){\n.hero,main{"), std::string::npos);
  EXPECT_TRUE(STYLE_SHEET.ends_with("\n.cta-button,.contact-modal{display:none!important}\n}"));
}

TEST(Contact, SectionAndDialogMarkup) {
  const std::string contact(CONTACT), person(CONTACT_PERSON);
  // The link's href names the dialog's id, contact-modal, so the two blocks of markup must change
  // together.
  EXPECT_EQ(cta_section(),
            "<section class=\"cta\"><h2>下一步：知识治理</h2><p>知识库建设，不是只把文件导入系统。"
            "在这之前，还要完成版本确认、资料清理、格式处理、使用范围划分和知识库规划。</p>"
            "<p>如果您不知道应该先处理哪些问题，或者希望有人协助完成后续知识治理与知识库建设，可以免费预约一次30分钟报告解读。"
            "我们将结合本次体检结果，帮您确认哪些问题最值得先处理，以及知识库项目应该从哪里开始。</p>"
            "<div class=\"contact-grid\"><div class=\"contact-box\"><strong>" + std::string(BRAND_NAME) +
                "</strong><span>专注企业知识库规划、知识治理与RAG项目落地</span><span>手机/微信：" + contact +
                "</span></div><div class=\"contact-box\"><strong>关注更多企业AI实践</strong><span>微信公众号：" +
                std::string(WECHAT_OFFICIAL) + "</span><span>小红书：" + std::string(XIAOHONGSHU) +
                "</span></div></div><div class=\"cta-button-wrap\"><a class=\"cta-button\" id=\"open-contact-modal\" "
                "href=\"#contact-modal\">免费预约30分钟报告解读</a></div></section>");
  EXPECT_EQ(contact_dialog(),
            "<div class=\"contact-modal\" id=\"contact-modal\" role=\"dialog\" aria-modal=\"true\" "
            "aria-labelledby=\"contact-modal-title\" aria-hidden=\"true\"><div class=\"contact-dialog\">"
            "<button class=\"modal-close\" type=\"button\" data-close-contact aria-label=\"关闭联系窗口\">&times;</button>"
            "<div class=\"contact-qr\"><img src=\"" + wechat_qr_data_uri() + "\" alt=\"" + person +
                "个人微信二维码\"></div><div class=\"contact-detail\"><p class=\"modal-eyebrow\">免费预约30分钟报告解读</p>"
                "<h2 id=\"contact-modal-title\">添加微信，沟通体检结果</h2><p class=\"contact-name\">" + person +
                "</p><p class=\"contact-number\">微信（同电话）：" + contact +
                "</p><p class=\"contact-note\">添加微信时，请备注“报告解读”。</p><p class=\"contact-explain\">"
                "你也可以把体检报告一并发给我，我会结合报告说明问题和后续治理思路。</p><div class=\"contact-modal-actions\">"
                "<button class=\"modal-button primary\" id=\"copy-wechat\" type=\"button\" data-contact=\"" + contact +
                "\">复制微信号</button><button class=\"modal-button secondary\" type=\"button\" data-close-contact>关闭"
                "</button></div></div></div></div>");
  EXPECT_TRUE(wechat_qr_data_uri().starts_with("data:image/jpeg;base64,"));
}

TEST(Contact, SettingsNeedNoEscaping) {
  // The markup takes such settings as they are, some of them inside attributes, so a character
  // that HTML gives a meaning would break the page.
  for (std::string_view value : {BRAND_NAME, BRAND_POSITIONING, CONTACT, WECHAT_OFFICIAL, XIAOHONGSHU, CONTACT_PERSON})
    EXPECT_EQ(value.find_first_of("&<>\"'"), std::string_view::npos) << value;
}

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string qr_image_bytes() {
  std::string bytes;
  unsigned bits = 0, value = 0;
  // A character adds 6 bits at the low end of `value`, and a byte is taken off once 8 or more are
  // waiting. For `/9j/` the values are 63, 61, 35 and 63: after the second, 12 bits wait and FF
  // comes out, leaving 4; after the third, 10 wait and D8 comes out, leaving 2; after the fourth,
  // 8 give FF. Bits already used stay in `value`, but the mask drops them.
  for (char c : WECHAT_QR_BASE64) {
    if (c == '=') break;
    value = value << 6 | static_cast<unsigned>(BASE64_ALPHABET.find(c));
    if ((bits += 6) >= 8) bytes += static_cast<char>((value >> (bits -= 8)) & 0xFF);
  }
  return bytes;
}

TEST(Contact, QrImageIsOneLineOfBase64HoldingAJpeg) {
  ASSERT_GT(WECHAT_QR_BASE64.size(), 100u);
  EXPECT_EQ(WECHAT_QR_BASE64.size() % 4, 0u);
  // Up to the first `=`, or in the whole text if there is none, no line break or other foreign
  // character may occur; qr_image_bytes() relies on this, as find() has no position for one.
  EXPECT_EQ(WECHAT_QR_BASE64.substr(0, WECHAT_QR_BASE64.find('=')).find_first_not_of(BASE64_ALPHABET),
            std::string_view::npos);
  const std::string bytes = qr_image_bytes();
  EXPECT_TRUE(bytes.starts_with("\xFF\xD8\xFF"));  // start of image
  EXPECT_TRUE(bytes.ends_with("\xFF\xD9"));         // end of image
  EXPECT_EQ(wechat_qr_data_uri(), "data:image/jpeg;base64," + std::string(WECHAT_QR_BASE64));
}

// A phone must be able to scan the code and find the contact number in it:
// zbar's reader stands in for the phone.
TEST(Contact, QrImageScansAsTheContactNumber) {
  varnel::testing::TempDir temp;
  const fs::path image = temp.write("qr.jpg", qr_image_bytes());
  const std::string command = "zbarimg --raw -q '" + image.string() + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string decoded;
  for (int c; (c = std::fgetc(pipe)) != EOF;) decoded += static_cast<char>(c);
  // pclose() waits for the command and returns its status, which is nonzero as well when the shell
  // does not find zbarimg.
  const int status = ::pclose(pipe);
  ASSERT_EQ(status, 0) << "zbarimg (Debian package zbar-tools, see scripts/install-deps.sh) found no QR code";
  // The reader ends a code it finds with a newline, so this also excludes a second code.
  EXPECT_EQ(decoded, std::string(CONTACT) + "\n");
}

TEST(Contact, ScriptIsOneSelfContainedFunction) {
  const std::string script = dialog_script();
  EXPECT_TRUE(script.starts_with("<script>(function () {"));
  EXPECT_TRUE(script.ends_with("})();\n</script>"));
  // The first closing tag must be the last 9 characters. One inside a string would end the element
  // early, as HTML does not heed JavaScript quotes.
  EXPECT_EQ(script.find("</script>"), script.size() - 9);
  for (const char* needed : {"2200", "\"✓ 已复制微信号\"", "\"复制失败，请手动选择号码\"", "\"复制微信号\"",
                             "execCommand(\"copy\")", "isSecureContext", "\"Escape\"", "preventDefault()"})
    EXPECT_NE(script.find(needed), std::string::npos) << needed;
  for (const char* forbidden : {"fetch(", "XMLHttpRequest", "http:", "https:"})
    EXPECT_EQ(script.find(forbidden), std::string::npos) << forbidden;
}

TEST(Export, WritesReplacesAndCreatesFolders) {
  varnel::testing::TempDir temp;
  const ScanResult result = scan({record("a")}, "/data/资料");
  const fs::path folder = temp.path() / "out" / "deeper";
  const fs::path written = export_report(result, folder, "甲公司");
  // canonical() needs an existing folder, which holds here because the export has made `out` and
  // `deeper`.
  EXPECT_EQ(written, fs::canonical(folder) / "Varnel报告.html");
  const std::string first = read_file(written);
  EXPECT_TRUE(first.starts_with("<!doctype html>"));  // no byte-order mark
  EXPECT_NE(first.find("<title>甲公司Varnel报告</title>"), std::string::npos);

  export_report(result, folder, "乙公司");
  EXPECT_NE(read_file(written).find("<title>乙公司Varnel报告</title>"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left

  // Links in the folder path are resolved.
  fs::create_directory_symlink(folder, temp.path() / "link");
  EXPECT_EQ(export_report(result, temp.path() / "link"), written);
}

TEST(Export, TildeMeansTheHomeFolder) {
  varnel::testing::TempDir temp;
  const char* old_home = std::getenv("HOME");
  // Copied before setenv(), which may invalidate the text behind getenv's pointer. Afterwards the
  // pointer just tells whether HOME was set.
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", temp.path().c_str(), 1);
  const fs::path written = export_report(scan({}), "~/报告");
  // HOME is put back before the checks, since canonical() below may throw and leave the test
  // early.
  if (old_home) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_EQ(written, fs::canonical(temp.path()) / "报告" / "Varnel报告.html");
  EXPECT_TRUE(fs::exists(written));
}

TEST(Export, FailuresReachTheCallerAndLeaveNothingBehind) {
  varnel::testing::TempDir temp;
  const fs::path file = temp.write("plain.txt", "x");
  EXPECT_THROW(export_report(scan({}), file / "sub"), fs::filesystem_error);

  // A folder standing where the report belongs: the rename fails, the old
  // entry stays and no temporary file remains.
  const fs::path folder = temp.mkdir("out");
  fs::create_directory(folder / "Varnel报告.html");
  try {
    export_report(scan({}), folder);
    ADD_FAILURE() << "expected a failure";
  } catch (const fs::filesystem_error& error) {
    EXPECT_NE(std::string(error.what()).find("Varnel报告.html"), std::string::npos) << error.what();
    // An error_code is true when it holds an error, so the system's reason must arrive along with
    // the path.
    EXPECT_TRUE(error.code());
  }
  EXPECT_TRUE(fs::is_directory(folder / "Varnel报告.html"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace varnel::report
