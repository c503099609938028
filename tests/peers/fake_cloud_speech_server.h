#pragma once
// A fake of the keyed cloud speech REST service on 127.0.0.1 over TLS: it
// answers each POST with the MP3 (200, audio/mpeg), a refusal (401), a
// quota answer (429), an empty 200, or not at all, and records each request.
// The MP3 goes with its length or in HTTP chunked coding; paced, it is sent
// in a few chunks some time apart and can be cut off after some of them.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "peers/fake_http_request.h"
#include "peers/fake_paced_audio.h"
#include "support/test_certificates.h"

namespace tamsel::testing {

enum class CloudSpeechBehaviour { serve, refuse_401, quota_429, empty_audio, hang };

// How a 200 reply marks the end of its body.
enum class CloudReplyFraming { content_length, chunked };

class FakeCloudSpeechServer {
 public:
  FakeCloudSpeechServer(const TestCertificates& certificates, std::string mp3,
                        CloudSpeechBehaviour behaviour = CloudSpeechBehaviour::serve, AudioPacing pacing = {},
                        CloudReplyFraming framing = CloudReplyFraming::content_length);
  ~FakeCloudSpeechServer();

  unsigned short port() const;
  // https://127.0.0.1:{port}/cognitiveservices/v1
  std::string endpoint() const;
  std::vector<FakeHttpRequest> requests() const;
  // When the last reply sent each chunk of audio so far.
  std::vector<std::chrono::steady_clock::time_point> audio_sent() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamsel::testing
