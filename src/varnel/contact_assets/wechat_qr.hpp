#pragma once
// The contact person's WeChat QR code, a JPEG held as one line of standard
// Base64 text. The text is generated into the build tree from CONTACT.
#include <string>
#include <string_view>

namespace varnel {

extern const std::string_view WECHAT_QR_BASE64;

// "data:image/jpeg;base64," followed by WECHAT_QR_BASE64: the image's src.
std::string wechat_qr_data_uri();

}  // namespace varnel
