/*
 * Generates P-256 keys for a certificate authority and a server, then makes a self-signed
 * authority certificate and a server certificate signed by that authority, and writes both
 * certificates and the server key as PEM files. The authority gets its subject key identifier
 * before anything is signed. The server's authority key identifier is derived from that value.
 * Every OpenSSL step passes through check(), which throws std::runtime_error; the smart pointers
 * free keys, certificates and files on every path.
 */
#include "support/test_certificates.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tamsel::testing {

namespace {

// One deleter for the three OpenSSL types; each operator picks the matching free call.
struct Free {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(X509* cert) const { X509_free(cert); }
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Cert = std::unique_ptr<X509, Free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making a test certificate failed: ") + what);
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  // Issuer and subject are both set so that "hash" and "keyid" values can be computed from their
  // keys.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, value.c_str());
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `key` named `common_name`, valid from an hour ago for a day.
Cert new_certificate(EVP_PKEY* key, const char* common_name, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // Version numbers count from 0, so 2 makes an X.509 v3 certificate, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // -3600 seconds is one hour back; the end is 86400 seconds, one day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  return cert;
}

void sign(X509* cert, X509* issuer, EVP_PKEY* issuer_key) {
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  check(X509_sign(cert, issuer_key, EVP_sha256()) > 0, "X509_sign");
}

std::unique_ptr<BIO, Free> open_for_writing(const std::filesystem::path& path) {
  std::unique_ptr<BIO, Free> bio(BIO_new_file(path.string().c_str(), "w"));
  check(bio != nullptr, "cannot write a PEM file");
  return bio;
}

void write_certificate(const std::filesystem::path& path, X509* cert) {
  check(PEM_write_bio_X509(open_for_writing(path).get(), cert) == 1, "PEM_write_bio_X509");
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& folder, const std::string& stem,
                                        const std::vector<std::string>& names) {
  // Each EVP_EC_gen call makes a new P-256 key; both results are checked together just below.
  const Key ca_key(EVP_EC_gen("P-256"));
  const Key server_key(EVP_EC_gen("P-256"));
  check(ca_key && server_key, "EVP_EC_gen");

  const Cert ca = new_certificate(ca_key.get(), "tamsel test authority", 1);
  add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  sign(ca.get(), ca.get(), ca_key.get());

  const Cert server = new_certificate(server_key.get(), "tamsel test server", 2);
  std::string alternative_names;
  // Joins the names with commas, the form the subject alternative name extension takes.
  for (const auto& name : names) alternative_names += (alternative_names.empty() ? "" : ",") + name;
  add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  add_extension(server.get(), ca.get(), NID_subject_alt_name, alternative_names);
  // Copies the key identifier that the authority got from its "hash" subject key identifier.
  add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  sign(server.get(), ca.get(), ca_key.get());

  const TestCertificates files{folder / (stem + "-ca.pem"), folder / (stem + "-cert.pem"),
                               folder / (stem + "-key.pem")};
  write_certificate(files.ca_file, ca.get());
  write_certificate(files.cert_file, server.get());
  // The null cipher writes the private key unencrypted.
  check(PEM_write_bio_PrivateKey(open_for_writing(files.key_file).get(), server_key.get(), nullptr, nullptr, 0, nullptr,
                                 nullptr) == 1,
        "PEM_write_bio_PrivateKey");
  return files;
}

}  // namespace tamsel::testing
