/*
 * Builds the verifying client context, then readies each stream: name_peer puts a host name into
 * SNI, and HostNameCheck wraps Asio's host name check so that a mismatch leaves a specific OpenSSL
 * error on the store. handshake_failure later reads that error back through SSL_get_verify_result.
 * A refused certificate is then explained by its verify reason instead of by a bare handshake
 * error.
 */
#include "net/tls_client_context.h"

#include <boost/asio/ip/address.hpp>
#include <openssl/x509_vfy.h>

#include "core/render.h"
#include "net/platform_trust_store.h"
#include "core/path_text.h"

namespace tamsel {

namespace {

namespace ssl = boost::asio::ssl;

bool is_address(const std::string& host) {
  boost::system::error_code not_an_address;
  boost::asio::ip::make_address(host, not_an_address);
  return !not_an_address;
}

}  // namespace

ssl::context verified_tls_context(const std::filesystem::path& ca_file) {
  ssl::context context(ssl::context::tls_client);
  // The system anchors go in first, so a CA file that is given adds to them rather than replacing
  // them.
  add_system_trust_anchors(context.native_handle());
  if (!ca_file.empty()) {
    boost::system::error_code error;
    context.load_verify_file(path_text(ca_file), error);
    if (error) {
      throw NetworkFailure(NetFailureKind::failed,
                           "cannot read the CA file " + quoted_form(path_text(ca_file)) + ": " + error.message(), error);
    }
  }
  // Without verify_peer, an OpenSSL client would finish the handshake even when the chain is
  // refused.
  context.set_verify_mode(ssl::verify_peer);
  return context;
}

HostNameCheck::HostNameCheck(const std::string& host) : check_(host), is_address_(is_address(host)) {}

bool HostNameCheck::operator()(bool preverified, ssl::verify_context& context) const {
  // The wrapped check passes only when the chain is preverified and the name matches, so there is
  // nothing to record then.
  if (check_(preverified, context)) return true;
  X509_STORE_CTX* store = context.native_handle();
  // Only a leaf (depth 0) whose chain already verified fails here on its name alone. Setting the
  // error then makes SSL_get_verify_result report a name mismatch instead of X509_V_OK. A chain
  // failure keeps its own error.
  if (preverified && X509_STORE_CTX_get_error_depth(store) == 0) {
    X509_STORE_CTX_set_error(store, is_address_ ? X509_V_ERR_IP_ADDRESS_MISMATCH : X509_V_ERR_HOSTNAME_MISMATCH);
  }
  return false;
}

void name_peer(SSL* connection, const std::string& host) {
  // SNI carries DNS names only, so an address host is skipped; the OpenSSL call returns 1 on
  // success.
  if (!is_address(host) && SSL_set_tlsext_host_name(connection, host.c_str()) != 1) {
    throw NetworkFailure(NetFailureKind::failed, "cannot name the host " + quoted_form(host) + " in the TLS handshake");
  }
}

NetworkFailure handshake_failure(SSL* connection, const std::string& peer, const StepOutcome& outcome,
                                 const StepLimit& limit) {
  const long verdict = SSL_get_verify_result(connection);
  // The certificate is blamed only when the handshake completed with an error and the verdict is
  // not OK. A timeout or a break-off goes to step_failure even if verification had failed.
  if (outcome.end == StepOutcome::End::completed && outcome.error && verdict != X509_V_OK) {
    return NetworkFailure(NetFailureKind::failed,
                          "the certificate of " + peer + " is not trusted: " + X509_verify_cert_error_string(verdict),
                          outcome.error);
  }
  return step_failure("the TLS handshake with " + peer, outcome, limit);
}

}  // namespace tamsel
