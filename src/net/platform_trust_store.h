#pragma once
// The certificates this system trusts, for TLS clients that were given no
// certificate file of their own.
#include <openssl/ssl.h>

namespace tamsel {

// Adds the system's trusted root certificates to `context`: OpenSSL's
// default paths on Linux, the "ROOT" certificate store on Windows.
void add_system_trust_anchors(SSL_CTX* context);

}  // namespace tamsel
