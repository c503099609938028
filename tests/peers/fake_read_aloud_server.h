#pragma once
// A fake of the read-aloud neural voices on 127.0.0.1 over TLS: it takes the
// WebSocket upgrade, reads the config and SSML messages, and answers with
// turn.start, the MP3 in binary audio frames (2-byte header length, headers,
// audio), a metadata message and turn.end. It can refuse the upgrade, hang,
// or end the turn without audio, and records what it received. Paced, it
// sends the audio in a few chunks some time apart, like a service that is
// still synthesising, and can cut the connection after some of them.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "peers/fake_http_request.h"
#include "support/test_certificates.h"

namespace tamsel::testing {

enum class ReadAloudBehaviour { serve, refuse_403, refuse_401, hang, no_audio };

struct ReadAloudPacing {
  // 0: frames of 1000 bytes, all at once.
  int chunks = 0;
  // Before each chunk.
  std::chrono::milliseconds interval{0};
  // After this many chunks the TCP connection is closed without a word; -1: never.
  int cut_after = -1;
};

struct ReadAloudSession {
  FakeHttpRequest upgrade;
  std::vector<std::string> messages;  // the text frames received, in order
};

class FakeReadAloudServer {
 public:
  FakeReadAloudServer(const TestCertificates& certificates, std::string mp3,
                      ReadAloudBehaviour behaviour = ReadAloudBehaviour::serve, ReadAloudPacing pacing = {});
  ~FakeReadAloudServer();

  unsigned short port() const;
  // wss://127.0.0.1:{port}/consumer/speech/synthesize/readaloud/edge/v1
  std::string endpoint() const;
  std::vector<ReadAloudSession> sessions() const;
  // When the last session sent each chunk of audio so far.
  std::vector<std::chrono::steady_clock::time_point> audio_sent() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamsel::testing
