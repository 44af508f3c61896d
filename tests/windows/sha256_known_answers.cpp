// The system's SHA-256 (bcrypt on Windows) against known answers, run under
// Wine: duplicate detection compares digests, so they must be the same as
// the Linux build's. Exit status 0 when every answer matches.
#include <cstdio>
#include <string>

#include "varnel/platform/sha256.hpp"
#include "../platform/sha256_known_answers.hpp"

int wmain() {
  using namespace varnel::platform;
  const auto cases = sha256_known_answers();
  int failures = 0;
  for (const Sha256KnownAnswer& c : cases) {
    Sha256 whole;
    whole.update(c.input);
    Sha256 pieces;
    feed_in_pieces(pieces, c.input);
    const std::string a = hex_text(whole.digest()), b = hex_text(pieces.digest());
    if (a != c.digest || b != c.digest) {
      std::printf("FAIL %.20s: %s / %s\n", c.input.c_str(), a.c_str(), b.c_str());
      ++failures;
    }
  }
  std::printf("%d of %zu known answers match\n", static_cast<int>(cases.size()) - failures, cases.size());
  return failures == 0 ? 0 : 1;
}
