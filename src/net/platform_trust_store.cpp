#ifdef _WIN32
// Windows' headers go first, so that OpenSSL's undo their X509 macros.
#include <windows.h>
#include <wincrypt.h>
#endif

#include "net/platform_trust_store.h"

#ifdef _WIN32
#include <vector>
#endif

namespace tamsel {

#ifdef _WIN32
namespace {

// The "ROOT" store's certificates, read and parsed once for the whole run;
// each TLS context then only takes references to them.
const std::vector<X509*>& system_root_certificates() {
  static const std::vector<X509*> certificates = [] {
    std::vector<X509*> parsed;
    HCERTSTORE system_store = CertOpenSystemStoreW(0, L"ROOT");
    if (!system_store) return parsed;
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(system_store, certificate)) != nullptr) {
      const unsigned char* der = certificate->pbCertEncoded;
      if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) parsed.push_back(x509);
    }
    CertCloseStore(system_store, 0);
    return parsed;
  }();
  return certificates;
}

}  // namespace

void add_system_trust_anchors(SSL_CTX* context) {
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  for (X509* certificate : system_root_certificates()) X509_STORE_add_cert(trusted, certificate);
}
#else
void add_system_trust_anchors(SSL_CTX* context) { SSL_CTX_set_default_verify_paths(context); }
#endif

}  // namespace tamsel
