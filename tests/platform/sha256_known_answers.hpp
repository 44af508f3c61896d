#pragma once
// SHA-256 known answers (FIPS 180-2 examples and a UTF-8 text), shared by the
// unit test and the Windows program that checks the system digest under Wine.
#include <string>
#include <vector>

namespace varnel::platform {

struct Sha256KnownAnswer {
  std::string input;
  const char* digest;
};

inline std::vector<Sha256KnownAnswer> sha256_known_answers() {
  return {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"知识库", "975b35f9c2b1148cb867b210897fa14fa5f00f1944ca3e4f8807802d57e54031"},
  };
}

// Feeds `input` in growing uneven pieces (1, 4, 13, ... bytes), so block
// boundaries fall everywhere.
template <typename Digest>
void feed_in_pieces(Digest& digest, const std::string& input) {
  for (std::size_t at = 0, step = 1; at < input.size(); at += step, step = step * 3 + 1)
    digest.update(input.substr(at, step));
}

}  // namespace varnel::platform
