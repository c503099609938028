#pragma once
// The authentication string of obs-websocket protocol 5: the server sends a
// salt and a per-connection challenge in its Hello, the client answers with
// base64(sha256(base64(sha256(password + salt)) + challenge)).
#include <string>
#include <string_view>

namespace tamsel {

// base64 of the SHA-256 digest of `data`.
std::string base64_sha256(std::string_view data);

// The Identify message's "authentication" value.
std::string obs_authentication(std::string_view password, std::string_view salt, std::string_view challenge);

}  // namespace tamsel
