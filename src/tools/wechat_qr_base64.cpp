// Build-time tool: encodes the contact number (varnel::CONTACT, the WeChat ID)
// as a QR code, writes it as a greyscale JPEG and emits the C++ source that
// holds that JPEG as one line of Base64 text (WECHAT_QR_BASE64).
// Usage: wechat_qr_base64 OUTPUT.cpp
// jpeglib.h expects size_t and FILE to be declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <qrencode.h>

#include "varnel/contact_assets/contact_settings.hpp"

namespace {

constexpr int MODULE_PIXELS = 8;  // whole JPEG blocks per module keep the edges sharp
constexpr int QUIET_ZONE = 4;     // modules of white border that scanners expect
constexpr int JPEG_QUALITY = 92;

std::vector<unsigned char> qr_jpeg(const std::string& text) {
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M), &QRcode_free);
  if (!code) throw std::runtime_error("QR encoding failed for the contact text");
  const int modules = code->width + 2 * QUIET_ZONE;
  const int side = modules * MODULE_PIXELS;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side) * side, 255);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) {
      if (!(code->data[y * code->width + x] & 1)) continue;
      for (int dy = 0; dy < MODULE_PIXELS; ++dy)
        for (int dx = 0; dx < MODULE_PIXELS; ++dx)
          pixels[static_cast<std::size_t>((y + QUIET_ZONE) * MODULE_PIXELS + dy) * side +
                 (x + QUIET_ZONE) * MODULE_PIXELS + dx] = 0;
    }

  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(side);
  info.image_height = static_cast<JDIMENSION>(side);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, JPEG_QUALITY, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = &pixels[static_cast<std::size_t>(info.next_scanline) * side];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

std::string base64(const std::vector<unsigned char>& bytes) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += ALPHABET[(v >> shift) & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const unsigned v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wechat_qr_base64 OUTPUT.cpp\n");
    return 2;
  }
  try {
    const std::string encoded = base64(qr_jpeg(std::string(varnel::CONTACT)));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Generated at build time from varnel::CONTACT; do not edit.\n"
           "#include \"varnel/contact_assets/wechat_qr.hpp\"\n\n"
           "namespace varnel {\n\n"
           "const std::string_view WECHAT_QR_BASE64 = \""
        << encoded << "\";\n\n}  // namespace varnel\n";
    out.close();
    if (!out) {
      std::fprintf(stderr, "wechat_qr_base64: cannot write %s\n", argv[1]);
      std::remove(argv[1]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wechat_qr_base64: %s\n", error.what());
    return 1;
  }
  return 0;
}
