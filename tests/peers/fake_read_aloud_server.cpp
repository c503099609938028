/*
 * Serves each accepted TLS connection as one read-aloud turn. It reads the HTTP upgrade and
 * records it, then either refuses it or completes the WebSocket handshake, records the two text
 * messages that follow, and answers according to the behaviour. The listener's thread appends
 * sessions and audio timestamps under one mutex, and the accessors copy them out, so tests can
 * read them while a session runs.
 */
#include "peers/fake_read_aloud_server.h"

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <mutex>
#include <thread>

#include "peers/fake_tls_listener.h"

namespace tamsel::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

constexpr const char* ENDPOINT_PATH = "/consumer/speech/synthesize/readaloud/edge/v1";
constexpr std::size_t AUDIO_FRAME_BYTES = 1000;

std::string text_frame(const std::string& path, const std::string& body) {
  return "X-RequestId:fake\r\nContent-Type:application/json; charset=utf-8\r\nPath:" + path + "\r\n\r\n" + body;
}

std::string audio_frame(std::string_view audio) {
  std::string headers = "X-RequestId:fake\r\n";
  if (!audio.empty()) headers += "Content-Type:audio/mpeg\r\n";
  headers += "X-StreamId:fake\r\nPath:audio\r\n";
  // The header length goes first as two big-endian bytes: 300 bytes of headers give the bytes 1
  // and 44.
  std::string frame{static_cast<char>(headers.size() >> 8), static_cast<char>(headers.size() & 0xFF)};
  return frame + headers + std::string(audio);
}

}  // namespace

class FakeReadAloudServer::Impl {
 public:
  Impl(const TestCertificates& certificates, std::string mp3, ReadAloudBehaviour behaviour, ReadAloudPacing pacing)
      : mp3_(std::move(mp3)),
        behaviour_(behaviour),
        pacing_(pacing),
        listener_(certificates, [this](TlsSocket& tls) { session(tls); }) {}

  unsigned short port() const { return listener_.port(); }

  std::vector<ReadAloudSession> sessions() const {
    const std::lock_guard lock(mutex_);
    return sessions_;
  }

  std::vector<std::chrono::steady_clock::time_point> audio_sent() const {
    const std::lock_guard lock(mutex_);
    return audio_sent_;
  }

 private:
  void session(TlsSocket& tls) {
    beast::flat_buffer buffer;
    BeastRequest request;
    http::read(tls, buffer, request);
    // Recorded before the refusal check, so refused upgrades also appear in sessions(), with no
    // messages.
    record([&](std::vector<ReadAloudSession>& sessions) { sessions.push_back({recorded_request(request), {}}); });
    if (behaviour_ == ReadAloudBehaviour::refuse_403 || behaviour_ == ReadAloudBehaviour::refuse_401) {
      http::response<http::string_body> refusal{
          behaviour_ == ReadAloudBehaviour::refuse_403 ? http::status::forbidden : http::status::unauthorized, 11};
      refusal.prepare_payload();
      http::write(tls, refusal);
      return;
    }
    websocket::stream<TlsSocket&> socket(tls);
    socket.accept(request);
    // Exactly two text messages are read before any answer; a client that sends fewer keeps the
    // session waiting here.
    for (int i = 0; i < 2; ++i) {
      socket.read(buffer);
      record([&](std::vector<ReadAloudSession>& sessions) {
        // back() is this session's entry because the listener serves one connection at a time on
        // one thread.
        sessions.back().messages.push_back(beast::buffers_to_string(buffer.data()));
      });
      buffer.consume(buffer.size());
    }
    // Blocks the listener's only thread until the listener stops, so no other connection is served
    // meanwhile.
    if (behaviour_ == ReadAloudBehaviour::hang) return listener_.hang();
    send_text(socket, text_frame("turn.start", "{}"));
    // no_audio falls through to turn.end, while a cut returns without sending turn.end.
    if (behaviour_ == ReadAloudBehaviour::serve && !send_audio(socket, tls)) return;
    send_text(socket, text_frame("turn.end", "{}"));
    // Until the client closes.
    beast::error_code closed;
    while (!closed) socket.read(buffer, closed);
  }

  // False when the connection was cut on purpose.
  bool send_audio(websocket::stream<TlsSocket&>& socket, TlsSocket& tls) {
    {
      const std::lock_guard lock(mutex_);
      // Cleared per turn, so audio_sent() holds only the latest session's timestamps.
      audio_sent_.clear();
    }
    const std::size_t chunk = pacing_.chunks > 0 ? (mp3_.size() + pacing_.chunks - 1) / pacing_.chunks : AUDIO_FRAME_BYTES;
    int sent = 0;
    for (std::size_t at = 0; at < mp3_.size(); at += chunk) {
      // Checked before each chunk: 0 cuts before any audio, and a value at or above the number of
      // chunks never cuts.
      if (sent == pacing_.cut_after) {
        beast::error_code ignored;
        // Closes the TCP socket beneath both TLS and WebSocket, so the client gets neither a close
        // frame nor a TLS shutdown.
        tls.next_layer().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        tls.next_layer().close(ignored);
        return false;
      }
      std::this_thread::sleep_for(pacing_.interval);
      // Set before every write because send_text switches the same stream to text mode.
      socket.binary(true);
      socket.write(boost::asio::buffer(audio_frame(std::string_view(mp3_).substr(at, chunk))));
      ++sent;
      const std::lock_guard lock(mutex_);
      audio_sent_.push_back(std::chrono::steady_clock::now());
    }
    socket.binary(true);
    // The last audio frame carries no audio and no content type.
    socket.write(boost::asio::buffer(audio_frame({})));
    send_text(socket, text_frame("audio.metadata", R"({"Metadata":[{"Type":"SessionEnd","Data":{"Offset":0}}]})"));
    return true;
  }

  static void send_text(websocket::stream<TlsSocket&>& socket, const std::string& text) {
    socket.text(true);
    socket.write(boost::asio::buffer(text));
  }

  template <class Change>
  void record(Change change) {
    const std::lock_guard lock(mutex_);
    change(sessions_);
  }

  std::string mp3_;
  ReadAloudBehaviour behaviour_;
  ReadAloudPacing pacing_;
  mutable std::mutex mutex_;
  std::vector<ReadAloudSession> sessions_;
  std::vector<std::chrono::steady_clock::time_point> audio_sent_;
  // Being declared last also makes it destroyed first, so its thread is joined before the session
  // state it uses goes away.
  FakeTlsListener listener_;  // last: its thread starts once everything else is ready
};

FakeReadAloudServer::FakeReadAloudServer(const TestCertificates& certificates, std::string mp3,
                                         ReadAloudBehaviour behaviour, ReadAloudPacing pacing)
    : impl_(std::make_unique<Impl>(certificates, std::move(mp3), behaviour, pacing)) {}

FakeReadAloudServer::~FakeReadAloudServer() = default;

unsigned short FakeReadAloudServer::port() const { return impl_->port(); }

std::string FakeReadAloudServer::endpoint() const {
  return "wss://127.0.0.1:" + std::to_string(port()) + ENDPOINT_PATH;
}

std::vector<ReadAloudSession> FakeReadAloudServer::sessions() const { return impl_->sessions(); }

std::vector<std::chrono::steady_clock::time_point> FakeReadAloudServer::audio_sent() const {
  return impl_->audio_sent();
}

}  // namespace tamsel::testing
