#pragma once
// The fixed status vocabularies. Stored and compared as these exact texts.
#include <string_view>

namespace varnel {

inline constexpr std::string_view SCAN_STATUS_INVENTORIED = "已盘点";

// Parse status.
inline constexpr std::string_view DIRECT = "可直接解析";
inline constexpr std::string_view SPECIAL = "需特殊处理";
inline constexpr std::string_view UNAVAILABLE = "暂无法解析";
inline constexpr std::string_view NOT_PARSED = "尚未解析";

// Use status.
inline constexpr std::string_view READY = "可直接使用";
inline constexpr std::string_view NEEDS_WORK = "整理后使用";
inline constexpr std::string_view NOT_READY = "暂不能使用";
inline constexpr std::string_view NOT_ASSESSED = "尚未判断";

// Priority ("" is none).
inline constexpr std::string_view HIGH = "优先处理";
inline constexpr std::string_view MEDIUM = "建议处理";
inline constexpr std::string_view LOW = "后续优化";

inline constexpr std::string_view PENDING = "待确认资料";

inline constexpr std::string_view ISSUE_SEPARATOR = "；";
inline constexpr std::string_view LIST_SEPARATOR = "、";

// The company's name in the outputs and the output folder's name when
// neither a company name nor the folder's own name gives one.
inline constexpr std::string_view DEFAULT_COMPANY = "企业";

}  // namespace varnel
