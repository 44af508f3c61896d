// The .docx reader on arbitrary bytes, through a file as the scan reads it.
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return varnel::fuzz::read_as(".docx", data, size);
}
