#include "peers/fake_cloud_speech_server.h"

#include <boost/beast/core.hpp>

#include <chrono>
#include <mutex>
#include <thread>

#include "peers/fake_tls_listener.h"

namespace tamsel::testing {

namespace beast = boost::beast;
namespace http = beast::http;

class FakeCloudSpeechServer::Impl {
 public:
  Impl(const TestCertificates& certificates, std::string mp3, CloudSpeechBehaviour behaviour)
      : mp3_(std::move(mp3)), behaviour_(behaviour), listener_(certificates, [this](TlsSocket& tls) { session(tls); }) {}

  unsigned short port() const { return listener_.port(); }

  std::vector<FakeHttpRequest> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void session(TlsSocket& tls) {
    beast::flat_buffer buffer;
    BeastRequest request;
    http::read(tls, buffer, request);
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(recorded_request(request));
    }
    if (behaviour_ == CloudSpeechBehaviour::hang) return listener_.hang();
    if (behaviour_ == CloudSpeechBehaviour::serve_in_chunks || behaviour_ == CloudSpeechBehaviour::cut_after_3_chunks)
      return send_in_chunks(tls);
    http::response<http::string_body> reply{status(), 11};
    if (behaviour_ == CloudSpeechBehaviour::serve) {
      reply.set(http::field::content_type, "audio/mpeg");
      reply.body() = mp3_;
    }
    reply.prepare_payload();
    http::write(tls, reply);
    beast::error_code ignored;
    tls.shutdown(ignored);
  }

  void send_in_chunks(TlsSocket& tls) {
    constexpr int CHUNKS = 8;
    const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                               std::to_string(mp3_.size()) + "\r\n\r\n";
    boost::asio::write(tls, boost::asio::buffer(header));
    const std::size_t chunk = (mp3_.size() + CHUNKS - 1) / CHUNKS;
    for (int sent = 0; static_cast<std::size_t>(sent) * chunk < mp3_.size(); ++sent) {
      if (sent == 3 && behaviour_ == CloudSpeechBehaviour::cut_after_3_chunks) {
        beast::error_code ignored;
        tls.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        tls.next_layer().close(ignored);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      boost::asio::write(tls, boost::asio::buffer(std::string_view(mp3_).substr(sent * chunk, chunk)));
    }
    beast::error_code ignored;
    tls.shutdown(ignored);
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
  mutable std::mutex mutex_;
  std::vector<FakeHttpRequest> requests_;
  FakeTlsListener listener_;  // last: its thread starts once everything else is ready
};

FakeCloudSpeechServer::FakeCloudSpeechServer(const TestCertificates& certificates, std::string mp3,
                                             CloudSpeechBehaviour behaviour)
    : impl_(std::make_unique<Impl>(certificates, std::move(mp3), behaviour)) {}

FakeCloudSpeechServer::~FakeCloudSpeechServer() = default;

unsigned short FakeCloudSpeechServer::port() const { return impl_->port(); }

std::string FakeCloudSpeechServer::endpoint() const {
  return "https://127.0.0.1:" + std::to_string(port()) + "/cognitiveservices/v1";
}

std::vector<FakeHttpRequest> FakeCloudSpeechServer::requests() const { return impl_->requests(); }

}  // namespace tamsel::testing
