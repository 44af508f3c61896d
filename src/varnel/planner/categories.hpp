#pragma once
// The fixed catalogue of knowledge-base categories and the texts that the
// plans are written with.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "varnel/models/issue_texts.hpp"
#include "varnel/models/vocabulary.hpp"

namespace varnel {

// One knowledge-base category: its name (also the knowledge-base name shown
// to users), a one-line description and the keywords that point to it.
struct KnowledgeCategory {
  std::string_view name;
  std::string_view description;
  std::span<const std::string_view> keywords;
};

namespace catalogue_keywords {

inline constexpr std::array<std::string_view, 25> IT_OPERATIONS{
    "IT",   "信息技术", "信息化", "信息系统", "系统", "软件", "平台", "账号", "权限",
    "登录", "网络",     "服务器", "数据库",   "接口", "API",  "运维", "故障", "安装",
    "配置", "备份",     "恢复",   "监控",     "工单", "VPN",  "防火墙"};
inline constexpr std::array<std::string_view, 17> EMPLOYEE_SERVICES{
    "人力", "人事", "人资", "HR",   "员工", "招聘", "入职", "离职", "考勤",
    "休假", "社保", "福利", "培训", "行政", "办公", "报销", "差旅"};
inline constexpr std::array<std::string_view, 13> SALES_SERVICE{
    "销售", "客户", "商机", "线索", "销售话术", "报价", "投标",
    "案例", "售前", "售后", "客服", "渠道",     "经销商"};
inline constexpr std::array<std::string_view, 10> PRODUCTS{
    "产品",     "解决方案", "功能",     "技术参数", "使用说明",
    "用户手册", "产品手册", "版本发布", "研发",     "需求说明"};
inline constexpr std::array<std::string_view, 14> PRODUCTION{
    "生产", "质量", "安全", "设备",   "操作", "作业", "工艺",
    "检验", "仓储", "物流", "供应链", "采购", "交付", "项目实施"};
inline constexpr std::array<std::string_view, 12> COMPANY_RULES{
    "公司制度", "管理制度", "管理办法", "工作规范", "组织架构", "部门职责",
    "岗位职责", "内控",     "会议",     "公文",     "印章",     "档案"};
inline constexpr std::array<std::string_view, 17> FINANCE_MARKETS{
    "财经", "金融", "股票", "证券", "基金", "债券",     "期货",     "外汇",    "银行",
    "保险", "理财", "投资", "行情", "宏观经济", "经济数据", "财报", "上市公司"};
inline constexpr std::array<std::string_view, 17> ACCOUNTING{
    "财务", "财经", "财经共享", "会计", "总账", "预算", "付款",     "报销", "费用",
    "发票", "税务", "成本",     "资金", "资产", "经营分析", "审计", "结算"};
inline constexpr std::array<std::string_view, 10> CONTRACTS{
    "合同", "协议", "法务", "法律", "合规", "风险", "诉讼", "知识产权", "保密协议", "授权书"};

}  // namespace catalogue_keywords

// The scored categories, in catalogue order (the order of every score list).
inline constexpr std::array<KnowledgeCategory, 9> CATEGORIES{{
    {"IT系统与运维知识库", "IT系统使用、账号权限、故障处理、网络安全和运维资料",
     catalogue_keywords::IT_OPERATIONS},
    {"员工办事知识库", "人事、行政、考勤、福利和员工日常办事资料",
     catalogue_keywords::EMPLOYEE_SERVICES},
    {"销售与客户服务知识库", "销售流程、客户资料、销售话术、案例和客户服务资料",
     catalogue_keywords::SALES_SERVICE},
    {"产品与解决方案知识库", "产品介绍、功能说明、解决方案和技术资料",
     catalogue_keywords::PRODUCTS},
    {"生产与操作规范知识库", "生产、质量、安全、设备、项目交付和操作规范",
     catalogue_keywords::PRODUCTION},
    {"公司制度与管理知识库", "公司制度、管理办法、组织职责和工作规范",
     catalogue_keywords::COMPANY_RULES},
    {"财经与金融知识库", "财经资讯、金融市场、证券基金、宏观经济和投资理财资料",
     catalogue_keywords::FINANCE_MARKETS},
    {"财务与经营知识库", "财务制度、预算、付款、税务和经营分析资料",
     catalogue_keywords::ACCOUNTING},
    {"合同与法务知识库", "合同模板、法律事务、合规和风险管理资料",
     catalogue_keywords::CONTRACTS},
}};

// The sales category, the only one that can be specialised.
inline constexpr std::string_view SALES_CATEGORY = "销售与客户服务知识库";
inline constexpr std::string_view DEALER_CATEGORY = "经销商与客户服务知识库";
inline constexpr std::string_view STORE_ASSISTANT_CATEGORY = "门店销售助手知识库";

// Never scored: reached only by specialising the sales category, they supply
// the name and description of their plans.
inline constexpr std::array<KnowledgeCategory, 2> SPECIALIZED_CATEGORIES{{
    {DEALER_CATEGORY, "经销商政策、渠道业务、客户服务、常见问题和售后案例", {}},
    {STORE_ASSISTANT_CATEGORY, "门店销售流程、产品知识、导购话术、销售技巧和售后应对资料", {}},
}};

// The category (scored or specialised) of that name, or nullptr.
const KnowledgeCategory* find_category(std::string_view name);

// Folder names that say nothing about a theme; compared in normalised form.
inline constexpr std::array<std::string_view, 10> GENERIC_FOLDER_NAMES{
    "其他", "文件", "文档", "资料", "待整理", "知识库", "临时资料", "公司资料", "共享资料", "测试用知识库"};

inline constexpr std::size_t MAX_KNOWLEDGE_BASES = 6;

// Issue texts counted directly when looking for a group's main issue, in
// counting order. Each is both the label and the marker searched for.
inline constexpr std::array<std::string_view, 10> ISSUE_LABELS{
    VERSION_ISSUE, MARKER_DUPLICATE_COPY, MARKER_SCANNED, ISSUE_SENSITIVE, ISSUE_NO_CONTENT,
    ISSUE_TOO_LITTLE_CONTENT, ISSUE_UNCLEAR_NAME, ISSUE_ATTACHMENT_TEMPLATE,
    ISSUE_OLDER_THAN_5_YEARS, ISSUE_OLDER_THAN_3_YEARS};

// A label that stands for several issue texts: a record counts once towards it
// when its issues contain any of the markers.
struct DerivedIssueLabel {
  std::string_view label;
  std::span<const std::string_view> markers;
};

// The planner's own names for the derived labels.
inline constexpr std::string_view LABEL_UNREADABLE = "无法正常读取";
inline constexpr std::string_view LABEL_COMPLEX_LAYOUT = "复杂排版文件";
inline constexpr std::string_view LABEL_EXCEL_HEADER = "Excel表头需整理";

// Counted before the direct labels, in this order.
inline constexpr std::array<DerivedIssueLabel, 3> DERIVED_ISSUE_LABELS{{
    {LABEL_UNREADABLE, marker_sets::UNREADABLE},
    {LABEL_COMPLEX_LAYOUT, marker_sets::COMPLEX_LAYOUT},
    {LABEL_EXCEL_HEADER, marker_sets::EXCEL_HEADER},
}};

// From counted label to the phrase a plan shows as its main issue.
struct IssuePhrase {
  std::string_view label;
  std::string_view phrase;
};
inline constexpr std::array<IssuePhrase, 13> FRIENDLY_ISSUE_TEXTS{{
    {VERSION_ISSUE, "需要确认正式版本"},
    {MARKER_DUPLICATE_COPY, "需要清理重复资料"},
    {MARKER_SCANNED, "扫描文件需要先识别文字"},
    {ISSUE_SENSITIVE, "需要确认使用范围"},
    {ISSUE_NO_CONTENT, "部分资料没有有效内容"},
    {ISSUE_TOO_LITTLE_CONTENT, "部分资料内容过少"},
    {ISSUE_UNCLEAR_NAME, "部分资料命名或归档不清楚"},
    {ISSUE_ATTACHMENT_TEMPLATE, "附件或模板需要集中管理"},
    {ISSUE_OLDER_THAN_5_YEARS, "部分资料需要确认是否仍然有效"},
    {ISSUE_OLDER_THAN_3_YEARS, "部分资料需要确认是否仍在使用"},
    {LABEL_UNREADABLE, "部分资料无法正常读取"},
    {LABEL_COMPLEX_LAYOUT, "复杂表格或演示文稿需要先整理"},
    {LABEL_EXCEL_HEADER, "部分Excel需要规范表头"},
}};

// The plan of documents without a suggestion (named PENDING).
inline constexpr std::string_view PENDING_DESCRIPTION = "暂时无法明确归类，需要结合实际用途人工确认";
inline constexpr std::string_view PENDING_SITUATION = "需要人工确认";

// Situation texts of a group of documents.
inline constexpr std::string_view SITUATION_EMPTY = "暂无资料";
inline constexpr std::string_view SITUATION_MOSTLY_READY = "大部分可以使用";
inline constexpr std::string_view SITUATION_URGENT = "需要优先整理";
inline constexpr std::string_view SITUATION_SOME_WORK = "部分资料需要整理";

inline constexpr std::string_view NO_MAIN_ISSUE = "未发现集中问题";

}  // namespace varnel
