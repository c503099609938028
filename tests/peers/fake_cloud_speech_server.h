#pragma once
// A fake of the keyed cloud speech REST service on 127.0.0.1 over TLS: it
// answers each POST with the MP3 (200, audio/mpeg), a refusal (401), a
// quota answer (429), an empty 200, or not at all, and records each request.
// It can send the MP3 in 8 chunks 20 ms apart, and cut the connection after
// 3 of them.
#include <memory>
#include <string>
#include <vector>

#include "peers/fake_http_request.h"
#include "support/test_certificates.h"

namespace tamsel::testing {

enum class CloudSpeechBehaviour { serve, refuse_401, quota_429, empty_audio, hang, serve_in_chunks, cut_after_3_chunks };

class FakeCloudSpeechServer {
 public:
  FakeCloudSpeechServer(const TestCertificates& certificates, std::string mp3,
                        CloudSpeechBehaviour behaviour = CloudSpeechBehaviour::serve);
  ~FakeCloudSpeechServer();

  unsigned short port() const;
  // https://127.0.0.1:{port}/cognitiveservices/v1
  std::string endpoint() const;
  std::vector<FakeHttpRequest> requests() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamsel::testing
