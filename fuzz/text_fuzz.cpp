// Plain-text decoding (UTF-8, GB 18030, UTF-16 with or without a mark) on
// arbitrary bytes, through a .txt file.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return varnel::fuzz::read_as(".txt", data, size);
}
