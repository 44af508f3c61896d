/*
 * Builds the report's contact parts: a brand line, a closing section with a call to action, a
 * dialog and the script that runs it. write_brand_line() adds to the caller's writer, while the
 * other functions return finished HTML for the caller to place. The parts are tied together by
 * element ids and attributes: the section's link opens the dialog, and the script finds both by
 * id. The script looks them up as soon as it runs, so it has to come after the section and the
 * dialog in the page.
 */
#include "varnel/report/contact_section.hpp"

#include "varnel/contact_assets/contact_settings.hpp"
#include "varnel/contact_assets/wechat_qr.hpp"
#include "varnel/report/html.hpp"

namespace varnel::report {

// Closes the one div it opens, so the caller can go on writing at the same level.
void write_brand_line(HtmlWriter& html) {
  html.open("div", {{"class", "brand-line"}})
      .fixed(BRAND_NAME)
      .void_element("br")
      .fixed_element("span", {{"style", "font-weight:400;font-size:14px;opacity:.8"}}, BRAND_POSITIONING)
      .close("div");
}
namespace {

// The dialog behaviour. Wrapped in its own function so that it defines no
// global names; it uses no network. The clipboard interface needs a secure
// context, so the copy command is the fallback everywhere else.
constexpr std::string_view DIALOG_SCRIPT = R"JS((function () {
  var modal = document.getElementById("contact-modal");
  var opener = document.getElementById("open-contact-modal");
  var copyButton = document.getElementById("copy-wechat");
  var lastFocus = null;

  function openDialog(event) {
    event.preventDefault();
    lastFocus = document.activeElement;
    modal.classList.add("is-open");
    modal.setAttribute("aria-hidden", "false");
    document.body.style.overflow = "hidden";
    copyButton.focus();
  }

  function closeDialog() {
    modal.classList.remove("is-open");
    modal.setAttribute("aria-hidden", "true");
    document.body.style.overflow = "";
    if (lastFocus) lastFocus.focus();
  }

  function fallbackCopy(text) {
    var area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    var copied = false;
    try {
      copied = document.execCommand("copy");
    } catch (error) {
      copied = false;
    }
    document.body.removeChild(area);
    return copied;
  }

  function showResult(copied) {
    copyButton.textContent = copied ? "✓ 已复制微信号" : "复制失败，请手动选择号码";
    if (copied) copyButton.classList.add("copy-success");
    setTimeout(function () {
      copyButton.textContent = "复制微信号";
      copyButton.classList.remove("copy-success");
    }, 2200);
  }

  opener.addEventListener("click", openDialog);
  modal.addEventListener("click", function (event) {
    if (event.target === modal || event.target.closest("[data-close-contact]")) closeDialog();
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape" && modal.classList.contains("is-open")) closeDialog();
  });
  copyButton.addEventListener("click", function () {
    var text = copyButton.getAttribute("data-contact");
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(
        function () { showResult(true); },
        function () { showResult(fallbackCopy(text)); });
    } else {
      showResult(fallbackCopy(text));
    }
  });
})();
)JS";

// Joins two views into an owned string. The fixed part may stand on either side: the labels pass
// it first, the image's alternative text passes the person's name first and the wording second.
std::string settings(std::string_view prefix, std::string_view value) {
  std::string out(prefix);
  out += value;
  return out;
}

}  // namespace

// The id on the link is what the script attaches its click handler to. If it were renamed here
// alone, the lookup would give null and the script would stop there, leaving the close and copy
// buttons dead as well. The href names the dialog's id; the script cancels that jump and opens the
// dialog instead.
std::string cta_section() {
  HtmlWriter html;
  html.open("section", {{"class", "cta"}})
      .fixed_element("h2", "下一步：知识治理")
      .fixed_element("p",
                     "知识库建设，不是只把文件导入系统。在这之前，还要完成版本确认、资料清理、格式处理、使用范围划分和知识库规划。")
      .fixed_element("p",
                     "如果您不知道应该先处理哪些问题，或者希望有人协助完成后续知识治理与知识库建设，可以免费预约一次30分钟报告解读。我们将结合本次体检结果，帮您确认哪些问题最值得先处理，以及知识库项目应该从哪里开始。")
      .open("div", {{"class", "contact-grid"}})
      .open("div", {{"class", "contact-box"}})
      .fixed_element("strong", BRAND_NAME)
      .fixed_element("span", BRAND_POSITIONING)
      .fixed_element("span", settings("手机/微信：", CONTACT))
      .close("div")
      .open("div", {{"class", "contact-box"}})
      .fixed_element("strong", "关注更多企业AI实践")
      .fixed_element("span", settings("微信公众号：", WECHAT_OFFICIAL))
      .fixed_element("span", settings("小红书：", XIAOHONGSHU))
      .close("div")
      .close("div")
      .open("div", {{"class", "cta-button-wrap"}})
      .fixed_element("a", {{"class", "cta-button"}, {"id", "open-contact-modal"}, {"href", "#contact-modal"}},
                     "免费预约30分钟报告解读")
      .close("div")
      .close("section");
  return html.take();
}

// Starts closed: aria-hidden is "true" and the class is-open is absent, and the script switches
// the two together. It closes on Escape, on either button marked data-close-contact, or on a click
// that lands on the outer div itself; clicks elsewhere inside the inner box leave it open. The
// copy button carries the number in data-contact because its visible text changes to show the
// result. That text is also written in the script, which puts it back after 2.2 seconds, so change
// the wording in both places.
std::string contact_dialog() {
  HtmlWriter html;
  html.open("div", {{"class", "contact-modal"},
                    {"id", "contact-modal"},
                    {"role", "dialog"},
                    {"aria-modal", "true"},
                    {"aria-labelledby", "contact-modal-title"},
                    {"aria-hidden", "true"}})
      .open("div", {{"class", "contact-dialog"}})
      .fixed_element("button",
                     {{"class", "modal-close"}, {"type", "button"}, Attr::flag("data-close-contact"),
                      {"aria-label", "关闭联系窗口"}},
                     "&times;")
      .open("div", {{"class", "contact-qr"}})
      .void_element("img", {{"src", wechat_qr_data_uri()}, {"alt", settings(CONTACT_PERSON, "个人微信二维码")}})
      .close("div")
      .open("div", {{"class", "contact-detail"}})
      .fixed_element("p", {{"class", "modal-eyebrow"}}, "免费预约30分钟报告解读")
      .fixed_element("h2", {{"id", "contact-modal-title"}}, "添加微信，沟通体检结果")
      .fixed_element("p", {{"class", "contact-name"}}, CONTACT_PERSON)
      .fixed_element("p", {{"class", "contact-number"}}, settings("微信（同电话）：", CONTACT))
      .fixed_element("p", {{"class", "contact-note"}}, "添加微信时，请备注“报告解读”。")
      .fixed_element("p", {{"class", "contact-explain"}},
                     "你也可以把体检报告一并发给我，我会结合报告说明问题和后续治理思路。")
      .open("div", {{"class", "contact-modal-actions"}})
      .fixed_element("button",
                     {{"class", "modal-button primary"},
                      {"id", "copy-wechat"},
                      {"type", "button"},
                      {"data-contact", std::string(CONTACT)}},
                     "复制微信号")
      .fixed_element("button",
                     {{"class", "modal-button secondary"}, {"type", "button"}, Attr::flag("data-close-contact")},
                     "关闭")
      .close("div")
      .close("div")
      .close("div")
      .close("div");
  return html.take();
}

// The script goes inline into the page, so its text must never contain a closing script tag, even
// within a string or comment, or the browser would end it there. Opening moves the focus to the
// copy button and stops the page from scrolling; closing undoes both. Copying tries the clipboard
// interface first and uses a hidden text area when that is missing or refuses.
std::string dialog_script() {
  HtmlWriter html;
  html.fixed_element("script", DIALOG_SCRIPT);
  return html.take();
}

}  // namespace varnel::report
