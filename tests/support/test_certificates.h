#pragma once
// A certificate authority and a server certificate signed by it, made fresh
// by a test, for TLS peers on loopback.
#include <filesystem>
#include <string>
#include <vector>

namespace tamsel::testing {

struct TestCertificates {
  std::filesystem::path ca_file;    // the authority's certificate, PEM
  std::filesystem::path cert_file;  // the server's certificate, PEM
  std::filesystem::path key_file;   // the server's private key, PEM
};

// Writes "<stem>-ca.pem", "<stem>-cert.pem" and "<stem>-key.pem" into
// `folder`. `names` are the server's subject alternative names in OpenSSL's
// notation ("DNS:localhost", "IP:127.0.0.1"). Throws std::runtime_error.
TestCertificates make_test_certificates(const std::filesystem::path& folder, const std::string& stem,
                                        const std::vector<std::string>& names = {"DNS:localhost", "IP:127.0.0.1"});

}  // namespace tamsel::testing
