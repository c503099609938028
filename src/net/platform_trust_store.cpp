#ifdef _WIN32
// Windows' headers go first, so that OpenSSL's undo their X509 macros.
#include <windows.h>
#include <wincrypt.h>
#endif

#include "net/platform_trust_store.h"

namespace tamsel {

#ifdef _WIN32
void add_system_trust_anchors(SSL_CTX* context) {
  HCERTSTORE system_store = CertOpenSystemStoreW(0, L"ROOT");
  if (!system_store) return;
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = CertEnumCertificatesInStore(system_store, certificate)) != nullptr) {
    const unsigned char* der = certificate->pbCertEncoded;
    if (X509* x509 = d2i_X509(nullptr, &der, static_cast<long>(certificate->cbCertEncoded))) {
      X509_STORE_add_cert(trusted, x509);
      X509_free(x509);
    }
  }
  CertCloseStore(system_store, 0);
}
#else
void add_system_trust_anchors(SSL_CTX* context) { SSL_CTX_set_default_verify_paths(context); }
#endif

}  // namespace tamsel
