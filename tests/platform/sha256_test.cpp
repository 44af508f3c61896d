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
    EXPECT_EQ(hex_text(whole.digest()), c.digest) << c.input.substr(0, 20);
    Sha256 pieces;
    feed_in_pieces(pieces, c.input);
    pieces.update(nullptr, 0);
    EXPECT_EQ(hex_text(pieces.digest()), c.digest) << c.input.substr(0, 20);
  }
}

// The one text form of a digest reads back as the same bytes; any other form
// is no digest.
TEST(DigestText, ReadsBackAndRefusesOtherForms) {
  const std::string abc = sha256_known_answers().front().digest;
  const auto digest = digest_from_hex(abc);
  ASSERT_TRUE(digest);
  EXPECT_EQ(hex_text(*digest), abc);
  for (const std::string& other : {abc.substr(1), abc + "0", std::string(63, 'a') + "g",
                                   std::string(63, 'a') + "A", std::string()})
    EXPECT_FALSE(digest_from_hex(other)) << other;
}

}  // namespace
}  // namespace varnel::platform
