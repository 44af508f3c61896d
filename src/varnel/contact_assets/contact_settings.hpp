#pragma once
// The maker's contact settings: shown by the report, both workbooks and the
// window, defined here once so that they cannot drift apart. A distributor
// sets them at configure time (VARNEL_BRAND_NAME, VARNEL_CONTACT,
// VARNEL_WECHAT_OFFICIAL, VARNEL_XIAOHONGSHU, VARNEL_CONTACT_PERSON); the
// configuration rejects any value holding & < > " ', since the report
// inserts them without HTML escaping.
#include <string_view>

#include "varnel/contact_assets/contact_values.hpp"

namespace varnel {

inline constexpr std::string_view BRAND_NAME = VARNEL_BRAND_NAME_VALUE;
inline constexpr std::string_view BRAND_POSITIONING = "专注企业知识库规划、知识治理与RAG项目落地";
// The contact phone number, which is also the WeChat ID.
inline constexpr std::string_view CONTACT = VARNEL_CONTACT_VALUE;
inline constexpr std::string_view WECHAT_OFFICIAL = VARNEL_WECHAT_OFFICIAL_VALUE;
inline constexpr std::string_view XIAOHONGSHU = VARNEL_XIAOHONGSHU_VALUE;
inline constexpr std::string_view CONTACT_PERSON = VARNEL_CONTACT_PERSON_VALUE;

}  // namespace varnel
