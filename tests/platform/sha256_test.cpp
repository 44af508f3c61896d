#include "varnel/platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>

namespace varnel::platform {
namespace {

// Known answers (FIPS 180-2 examples and a UTF-8 text), fed whole and in
// uneven pieces: the Windows and the OpenSSL implementation must agree on
// every one, since duplicate detection compares digests across runs.
TEST(Sha256, KnownAnswersWholeAndInPieces) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"知识库", "975b35f9c2b1148cb867b210897fa14fa5f00f1944ca3e4f8807802d57e54031"},
  };
  for (const Case& c : cases) {
    Sha256 whole;
    whole.update(c.input);
    const std::string digest = whole.hex_digest();
    EXPECT_EQ(digest, c.digest) << c.input.substr(0, 20);
    Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < c.input.size(); at += step, step = step * 3 + 1)
      pieces.update(c.input.substr(at, step));
    pieces.update(nullptr, 0);
    EXPECT_EQ(pieces.hex_digest(), digest) << c.input.substr(0, 20);
  }
}

}  // namespace
}  // namespace varnel::platform
