#include "varnel/report/style_sheet.hpp"

namespace varnel::report {

// One rule per line; the rules for the contact section and dialog are the
// ones naming cta, contact- and modal- classes and the 680px block.
const std::string_view STYLE_SHEET = R"CSS(:root{--blue:#1746a2;--blue2:#2563eb;--ink:#172033;--muted:#64748b;--line:#dfe7f2;--bg:#f4f7fb;--green:#16a34a;--orange:#f59e0b;--red:#dc2626}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--ink);font-family:"Microsoft YaHei","PingFang SC",Arial,sans-serif;line-height:1.65}
.report{max-width:1120px;margin:0 auto;background:white;box-shadow:0 20px 55px rgba(23,70,162,.10)}
.hero{background:linear-gradient(135deg,#133b8d,#1f5bc1);color:white;padding:54px 64px 48px;position:relative;overflow:hidden}
.hero:after{content:"";position:absolute;width:330px;height:330px;border-radius:50%;right:-110px;top:-165px;border:50px solid rgba(255,255,255,.08)}
.eyebrow{font-size:15px;letter-spacing:.08em;opacity:.82}
h1{font-size:44px;line-height:1.2;margin:14px 0 8px}
.hero .subtitle{font-size:20px;margin:0;opacity:.92}
.hero-meta{display:flex;gap:32px;margin-top:38px;font-size:14px;opacity:.82}
.brand-line{margin-top:30px;font-weight:700;font-size:17px}
main{padding:42px 64px 54px}
section{margin:0 0 46px}
.section-head{display:flex;align-items:end;justify-content:space-between;gap:24px;margin-bottom:20px}
h2{font-size:27px;line-height:1.3;margin:0;color:#153b7e}
.section-no{color:#8aa4cb;font-size:14px;font-weight:700;margin-right:8px}
.lead{font-size:17px;line-height:1.85;background:#edf4ff;border-left:5px solid var(--blue2);padding:18px 24px;margin:0 0 24px;border-radius:0 10px 10px 0}
.lead p{margin:0 0 10px}
.lead p:last-child{margin-bottom:0}
.metrics{display:grid;grid-template-columns:repeat(3,1fr);gap:14px}
.metric-card{border:1px solid var(--line);border-radius:14px;padding:20px;background:linear-gradient(180deg,#fff,#f9fbff)}
.metric-card span{font-size:15px;color:#4b6285}
.metric-card strong{display:block;font-size:31px;line-height:1.3;margin:5px 0;color:#143b7f}
.metric-card small{display:block;color:var(--muted)}
.metric-card.green strong{color:var(--green)}
.metric-card.orange strong{color:#d97706}
.metric-card.red strong{color:var(--red)}
.two-col{display:grid;grid-template-columns:1fr 1fr;gap:22px}
.panel{border:1px solid var(--line);border-radius:16px;padding:24px;background:#fff}
.panel h3{margin:0 0 18px;font-size:19px}
.donut-wrap{display:flex;align-items:center;gap:24px}
.donut{width:210px;height:210px;flex:0 0 210px}
.donut-number{font-size:25px;font-weight:800;fill:#173d7f}
.donut-label{font-size:12px;fill:#64748b}
.legend{list-style:none;margin:0;padding:0;flex:1}
.legend li{display:grid;grid-template-columns:14px 1fr auto;align-items:center;gap:8px;padding:7px 0;border-bottom:1px solid #eef2f7;font-size:13px}
.legend-dot{width:10px;height:10px;border-radius:50%}
.legend strong{font-weight:600}
.bar-chart{display:flex;flex-direction:column;gap:12px}
.bar-row{display:flex;align-items:center;gap:10px;font-size:13px}
.bar-label{flex:0 0 auto;color:#475569}
.bar-track{height:20px;background:#edf2f8;border-radius:5px;overflow:hidden;flex:1}
.bar-fill{display:block;height:100%;border-radius:5px}
.bar-row strong{width:62px;text-align:right}
.note{font-size:13px;color:var(--muted);margin:16px 0 0}
.status-stack{display:flex;height:44px;border-radius:10px;overflow:hidden;background:#e8eef7}
.status-stack span{display:block;height:100%}
.status-legend{display:grid;grid-template-columns:repeat(3,1fr);gap:14px;margin-top:18px}
.status-legend div{display:grid;grid-template-columns:12px 1fr;gap:3px 8px}
.status-legend i{width:10px;height:10px;border-radius:50%;margin-top:7px}
.status-legend strong{grid-column:2;color:#253858}
table{width:100%;border-collapse:collapse;margin-top:22px;font-size:14px;table-layout:fixed}
th{background:#eef4fc;color:#31527c;text-align:left}
th,td{padding:14px;border-bottom:1px solid var(--line);vertical-align:top}
th:first-child{width:18%}
th:nth-child(2){width:38%}
.problem-count{color:#c26500;font-weight:700;margin-top:5px}
td.recommendation{line-height:1.75}
.example-list{list-style:none;margin:0;padding:0}
.example-list li{margin:0 0 9px;padding:0 0 9px;border-bottom:1px dashed #dfe7f2;overflow-wrap:anywhere}
.example-list li:last-child{margin-bottom:0;border-bottom:0;padding-bottom:0}
.example-list strong{display:block;color:#173d7f}
.example-list span{display:block;color:#52647e;font-size:13px;margin-top:2px}
.example-list .more{color:var(--muted);font-size:13px}
.standards{display:grid;grid-template-columns:repeat(3,1fr);gap:14px;margin-top:20px}
.standard-card{border:1px solid var(--line);border-top:4px solid #94a3b8;border-radius:12px;padding:17px;background:#fff}
.standard-card.ready{border-top-color:var(--green)}
.standard-card.work{border-top-color:var(--orange)}
.standard-card.blocked{border-top-color:var(--red)}
.standard-card div{display:flex;justify-content:space-between;gap:10px;align-items:center}
.standard-card h3{font-size:17px;margin:0}
.standard-card strong{font-size:13px;white-space:nowrap}
.standard-card p{font-size:13px;color:#52647e;margin:10px 0 0;line-height:1.7}
.status-example-list{list-style:none;margin:13px 0 0;padding:12px 0 0;border-top:1px dashed #d8e1ee}
.status-example-list li{margin:0 0 10px;overflow-wrap:anywhere}
.status-example-list li:last-child{margin-bottom:0}
.status-example-list strong{display:block;color:#173d7f;white-space:normal}
.status-example-list span{display:block;color:#52647e;font-size:12px;line-height:1.65;margin-top:2px}
.status-example-list .more{color:var(--muted);font-size:12px}
.actions{background:#fff8eb;border:1px solid #f9dba6;border-radius:12px;padding:18px 22px;margin-top:20px}
.actions strong{color:#9a5600}
.actions ol{margin:8px 0 0;padding-left:22px}
.kb-grid{display:grid;grid-template-columns:repeat(2,1fr);gap:16px}
.kb-card{border:1px solid var(--line);border-radius:14px;padding:20px;border-top:4px solid var(--blue2)}
.kb-card.pending{border-top-color:#94a3b8;background:#fafafa}
.kb-head{display:flex;justify-content:space-between;gap:16px;align-items:start}
.kb-head h3{margin:0;font-size:18px}
.kb-head strong{color:var(--blue2);white-space:nowrap}
.kb-card p{color:#52647e;margin:10px 0 14px;font-size:14px}
.kb-card dl{margin:0}
.kb-card dl div{display:grid;grid-template-columns:72px 1fr;gap:8px;font-size:13px;margin-top:6px}
.kb-card dt{color:#718096}
.kb-card dd{margin:0}
.cta{background:linear-gradient(135deg,#112e68,#174ba5);color:white;border-radius:18px;padding:34px 38px}
.cta h2{color:white}
.cta p{max-width:850px}
.contact-grid{display:grid;grid-template-columns:1.1fr 1fr;gap:24px;margin-top:22px}
.contact-box{background:rgba(255,255,255,.1);padding:18px;border-radius:12px}
.contact-box strong{display:block;font-size:17px}
.contact-box span{display:block;margin-top:5px;opacity:.86}
.cta-button-wrap{text-align:center}
.cta-button{display:inline-block;margin:22px auto 0;background:#fff;color:#1746a2;padding:12px 22px;border-radius:9px;font-weight:800;text-decoration:none}
.footnote{font-size:12px;color:#78879b;text-align:center;margin:36px 0 0}
.contact-modal{position:fixed;inset:0;z-index:1000;display:none;align-items:center;justify-content:center;padding:24px;background:rgba(15,23,42,.66);backdrop-filter:blur(3px)}
.contact-modal.is-open{display:flex}
.contact-dialog{position:relative;width:min(820px,100%);display:grid;grid-template-columns:minmax(240px,300px) 1fr;overflow:hidden;background:#fff;color:var(--ink);border-radius:22px;box-shadow:0 28px 80px rgba(15,23,42,.32)}
.contact-qr{display:flex;align-items:center;justify-content:center;padding:36px;background:#f2f6fd}
.contact-qr img{display:block;width:100%;max-width:260px;height:auto;border-radius:14px;box-shadow:0 8px 28px rgba(23,70,162,.12)}
.contact-detail{padding:42px 40px 36px}
.contact-detail .modal-eyebrow{margin:0 0 8px;color:var(--blue2);font-size:13px;font-weight:800;letter-spacing:.08em}
.contact-detail h2{margin:0 42px 22px 0;font-size:27px}
.contact-name{margin:0 0 4px;font-size:20px;font-weight:800;color:#153b7e}
.contact-number{margin:0 0 18px;font-size:16px;font-weight:700}
.contact-note{margin:0 0 12px;color:#334155}
.contact-explain{margin:0;color:#52647e}
.contact-modal-actions{display:flex;gap:12px;margin-top:26px}
.modal-button{appearance:none;border:0;border-radius:9px;padding:11px 18px;font:inherit;font-weight:800;cursor:pointer}
.modal-button.primary{background:var(--blue);color:#fff}
.modal-button.secondary{background:#e8eef7;color:#29405f}
.modal-button.copy-success{background:var(--green)}
.modal-close{position:absolute;right:18px;top:16px;width:38px;height:38px;border:0;border-radius:50%;background:#edf2f8;color:#415a77;font-size:25px;line-height:1;cursor:pointer}
.modal-close:hover,.modal-close:focus-visible{background:#dce6f3;color:#173d7f}
.modal-button:focus-visible,.cta-button:focus-visible{outline:3px solid #93c5fd;outline-offset:3px}
.empty{color:var(--muted)}
@media(max-width:800px){
.hero,main{padding-left:24px;padding-right:24px}
h1{font-size:34px}
.metrics{grid-template-columns:repeat(2,1fr)}
.two-col,.kb-grid,.contact-grid,.standards{grid-template-columns:1fr}
.donut-wrap{flex-direction:column}
.status-legend{grid-template-columns:1fr}
table{table-layout:auto;display:block;overflow-x:auto;white-space:normal}
}
@media(max-width:680px){
.contact-modal{padding:14px}
.contact-dialog{grid-template-columns:1fr;max-height:calc(100vh - 28px);overflow-y:auto}
.contact-qr{padding:28px 28px 18px}
.contact-qr img{max-width:220px}
.contact-detail{padding:26px 24px 28px}
.contact-detail h2{font-size:23px;margin-right:38px}
.contact-modal-actions{flex-direction:column}
.modal-button{width:100%}
}
@media print{
body{background:white}
.report{box-shadow:none;max-width:none}
.hero{print-color-adjust:exact;-webkit-print-color-adjust:exact}
section,.panel,.kb-card,.cta{break-inside:avoid}
.cta-button,.contact-modal{display:none!important}
})CSS";

}  // namespace varnel::report
