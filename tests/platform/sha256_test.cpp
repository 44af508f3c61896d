#include "varnel/platform/sha256.hpp"

#include <gtest/gtest.h>

#include "sha256_known_answers.hpp"

namespace varnel::platform {
namespace {

// Fed whole and in uneven pieces: the Windows and the OpenSSL implementation
// must agree on every answer, since duplicate detection compares digests.
TEST(Sha256, KnownAnswersWholeAndInPieces) {
  for (const Sha256KnownAnswer& c : sha256_known_answers()) {
    Sha256 whole;
    whole.update(c.input);
    EXPECT_EQ(whole.hex_digest(), c.digest) << c.input.substr(0, 20);
    Sha256 pieces;
    feed_in_pieces(pieces, c.input);
    pieces.update(nullptr, 0);
    EXPECT_EQ(pieces.hex_digest(), c.digest) << c.input.substr(0, 20);
  }
}

}  // namespace
}  // namespace varnel::platform
