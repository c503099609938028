/*
 * Checks the OBS authentication helpers against fixed vectors. For each case, base64_sha256 of
 * password plus salt must give the recorded secret, and obs_authentication over password, salt and
 * challenge must give the recorded answer. The rows cover a recorded exchange, a non-ASCII
 * password and all-empty inputs.
 */
#include "output/obs/obs_protocol.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// One vector: the three inputs and the two expected base64 outputs, kept as C strings so that each
// row can be written as one braced literal.
struct AuthCase {
  const char* password;
  const char* salt;
  const char* challenge;
  const char* secret;
  const char* authentication;
};

class ObsAuthentication : public ::testing::TestWithParam<AuthCase> {};

TEST_P(ObsAuthentication, MatchesTheKnownSecretAndAnswer) {
  const AuthCase& c = GetParam();
  // The secret is checked on its own first, so a mismatch shows whether the first hashing step or
  // the challenge step went wrong.
  EXPECT_EQ(base64_sha256(std::string(c.password) + c.salt), c.secret);
  EXPECT_EQ(obs_authentication(c.password, c.salt, c.challenge), c.authentication);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, ObsAuthentication,
    ::testing::Values(
        // Recorded from a real OBS Studio 29 (obs-websocket 5.1.0).
        AuthCase{"testpassx", "zN4na38WHM/lYX/Yb4b3jTez16TWcgyF4hJ/GptqGgY=",
                 "3QVjcGgc0BlL/OenRfTuL1K2rbTgLuCi7kKTtJKQX3A=", "zj2KEBbA7b48T+dOu7YvG151KVNLHGMEOzfthFGbShs=",
                 "aNG/FjhHZwDMUWe6wiHMsHkKOtpn9BYz/5LICiZIhGE="},
        // Non-ASCII passwords are hashed as their UTF-8 bytes.
        AuthCase{"pässwörd €", "c2FsdA==", "Y2hhbGxlbmdl", "+fxTc17M9LRCEcutdf2aMa+9h/hhUf5Mv+8kgAoieKo=",
                 "nAf9buq6Py+iXSiCgV+ZlDkAgE0xA7w2DK6CqXBKm1U="},
        AuthCase{"", "", "", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=",
                 "XEB0z23rR/W2r5xf4+C70OQrlZb+iKxU1ca275h+DyA="}));

}  // namespace
}  // namespace tamsel
