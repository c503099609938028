/*
 * Impl holds the whole fake. For each TLS connection, its listener calls session, which reads one
 * HTTP request and records it under a mutex. Depending on the configured behaviour, session then
 * hangs, writes a bodiless status reply, or streams the MP3 through PacedAudio, and finally shuts
 * TLS down. The public class only forwards port, requests and audio_sent to Impl, and endpoint
 * builds the service URL from the port. requests() returns a copy taken under the lock, so tests
 * can read it while sessions are still running.
 */
#include "peers/fake_cloud_speech_server.h"

#include <boost/beast/core.hpp>

#include <mutex>
#include <sstream>

#include "peers/fake_tls_listener.h"

namespace tamsel::testing {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// What an unpaced reply writes at a time.
constexpr std::size_t AUDIO_WRITE_BYTES = 16 * 1024;

// Lowercase hexadecimal, as the size line of chunked coding needs; for example, 16384 gives
// "4000".
std::string hex(std::size_t number) {
  std::ostringstream text;
  text << std::hex << number;
  return text.str();
}

}  // namespace

class FakeCloudSpeechServer::Impl {
 public:
  Impl(const TestCertificates& certificates, std::string mp3, CloudSpeechBehaviour behaviour, AudioPacing pacing,
       CloudReplyFraming framing)
      : mp3_(std::move(mp3)),
        behaviour_(behaviour),
        audio_(pacing),
        framing_(framing),
        listener_(certificates, [this](TlsSocket& tls) { session(tls); }) {}

  unsigned short port() const { return listener_.port(); }

  std::vector<FakeHttpRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  std::vector<std::chrono::steady_clock::time_point> audio_sent() const { return audio_.sent(); }

 private:
  // Runs on the listener's thread, once for each connection, and handles a single request.
  void session(TlsSocket& tls) {
    beast::flat_buffer buffer;
    BeastRequest request;
    http::read(tls, buffer, request);
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(recorded_request(request));
    }
    // Hands the connection to the listener without replying and without a TLS shutdown.
    if (behaviour_ == CloudSpeechBehaviour::hang) return listener_.hang();
    if (behaviour_ == CloudSpeechBehaviour::serve) {
      // When the body was cut off, the session returns without a TLS shutdown.
      if (!send_audio(tls)) return;
    } else {
      // The refusal, quota and empty_audio behaviours get a status from status(); empty_audio
      // falls to 200. The 11 means HTTP/1.1, and prepare_payload adds Content-Length: 0 for the
      // empty body.
      http::response<http::string_body> reply{status(), 11};
      reply.prepare_payload();
      http::write(tls, reply);
    }
    // The shutdown result is ignored because the client may already have closed its side.
    beast::error_code ignored;
    tls.shutdown(ignored);
  }

  // The 200 reply with the MP3, written as it would leave a service that is
  // still synthesising. False when the connection was cut on purpose.
  bool send_audio(TlsSocket& tls) {
    const bool chunked = framing_ == CloudReplyFraming::chunked;
    // The head is written by hand rather than through beast, so the body can follow in separately
    // timed writes.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\n" +
                             (chunked ? std::string("Transfer-Encoding: chunked")
                                      : "Content-Length: " + std::to_string(mp3_.size())) +
                             "\r\n\r\n";
    boost::asio::write(tls, boost::asio::buffer(head));
    const bool whole = audio_.send(mp3_, AUDIO_WRITE_BYTES, tls, [&](std::string_view chunk) {
      // With chunked framing, a 16384-byte chunk goes out as "4000\r\n", the bytes, then "\r\n".
      // Otherwise the bytes go out bare.
      const std::string framed = chunked ? hex(chunk.size()) + "\r\n" + std::string(chunk) + "\r\n" : std::string(chunk);
      boost::asio::write(tls, boost::asio::buffer(framed));
    });
    // The terminating zero-size chunk is sent only after the whole body, so a cut-off chunked
    // reply stays unfinished.
    if (whole && chunked) boost::asio::write(tls, boost::asio::buffer(std::string_view("0\r\n\r\n")));
    return whole;
  }

  http::status status() const {
    switch (behaviour_) {
      case CloudSpeechBehaviour::refuse_401: return http::status::unauthorized;
      case CloudSpeechBehaviour::quota_429: return http::status::too_many_requests;
      default: return http::status::ok;
    }
  }

  std::string mp3_;
  CloudSpeechBehaviour behaviour_;
  PacedAudio audio_;
  CloudReplyFraming framing_;
  mutable std::mutex mutex_;
  // Guarded by mutex_, because session runs on the listener's thread while tests call requests().
  std::vector<FakeHttpRequest> requests_;
  FakeTlsListener listener_;  // last: its thread starts once everything else is ready
};

FakeCloudSpeechServer::FakeCloudSpeechServer(const TestCertificates& certificates, std::string mp3,
                                             CloudSpeechBehaviour behaviour, AudioPacing pacing,
                                             CloudReplyFraming framing)
    : impl_(std::make_unique<Impl>(certificates, std::move(mp3), behaviour, pacing, framing)) {}

FakeCloudSpeechServer::~FakeCloudSpeechServer() = default;

unsigned short FakeCloudSpeechServer::port() const { return impl_->port(); }

std::string FakeCloudSpeechServer::endpoint() const {
  return "https://127.0.0.1:" + std::to_string(port()) + "/cognitiveservices/v1";
}

std::vector<FakeHttpRequest> FakeCloudSpeechServer::requests() const { return impl_->requests(); }

std::vector<std::chrono::steady_clock::time_point> FakeCloudSpeechServer::audio_sent() const {
  return impl_->audio_sent();
}

}  // namespace tamsel::testing
