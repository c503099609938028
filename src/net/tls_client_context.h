#pragma once
// TLS as every client of this system speaks it: the peer's chain checked
// against the system's trusted certificates plus an optional CA file, the
// host named in the handshake (SNI) and its name always checked against the
// certificate, and one explanation when the peer is not trusted.
#include <filesystem>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/verify_context.hpp>
#include <openssl/ssl.h>

#include "net/deadline_runner.h"

namespace tamsel {

// A client context that verifies its peers. Throws NetworkFailure
// "cannot read the CA file '{file}': {reason}".
boost::asio::ssl::context verified_tls_context(const std::filesystem::path& ca_file);

// Checks the certificate's name against the host (a name or an address) and,
// when it does not match, records why, so the failure can say so.
class HostNameCheck {
 public:
  explicit HostNameCheck(const std::string& host);
  bool operator()(bool preverified, boost::asio::ssl::verify_context& context) const;

 private:
  boost::asio::ssl::host_name_verification check_;
  bool is_address_;
};

// Names a host that is not an address in the handshake (SNI).
void name_peer(SSL* connection, const std::string& host);

// Readies one TLS stream (an Asio or Beast ssl stream) for its handshake
// with `host`. Throws NetworkFailure when the host cannot be named.
template <class TlsStream>
void expect_peer(TlsStream& stream, const std::string& host) {
  name_peer(stream.native_handle(), host);
  stream.set_verify_callback(HostNameCheck(host));
}

// Why the handshake with `peer` ("host:port") did not succeed:
// "the certificate of {peer} is not trusted: {reason}" when the peer's
// certificate was refused, else step_failure("the TLS handshake with {peer}", ...).
NetworkFailure handshake_failure(SSL* connection, const std::string& peer, const StepOutcome& outcome,
                                 const StepLimit& limit);

}  // namespace tamsel
