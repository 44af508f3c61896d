#pragma once
// The maker's contact settings: shown by the report, both workbooks and the
// window, defined here once so that they cannot drift apart. They are
// inserted into the report without HTML escaping, so none may hold & < > " '.
#include <string_view>

namespace varnel {

inline constexpr std::string_view BRAND_NAME = "Varnel 知识库咨询";
inline constexpr std::string_view BRAND_POSITIONING = "专注企业知识库规划、知识治理与RAG项目落地";
// The contact phone number, which is also the WeChat ID.
inline constexpr std::string_view CONTACT = "18600000000";
inline constexpr std::string_view WECHAT_OFFICIAL = "Varnel知识治理";
inline constexpr std::string_view XIAOHONGSHU = "Varnel知识库";
inline constexpr std::string_view CONTACT_PERSON = "Varnel顾问";

}  // namespace varnel
