/*
 * Joins the JPEG prefix and the Base64 text into one URI, so that a page can carry the image
 * inside itself.
 */
#include "varnel/contact_assets/wechat_qr.hpp"

namespace varnel {

std::string wechat_qr_data_uri() {
  std::string uri = "data:image/jpeg;base64,";
  uri += WECHAT_QR_BASE64;
  return uri;
}

}  // namespace varnel
