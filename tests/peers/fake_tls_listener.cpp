/*
 * Runs one thread that accepts on a loopback port, completes the TLS handshake and calls the
 * session for each connection in turn. The destructor raises a stop flag, then wakes both the
 * blocking accept and any session parked in hang().
 */
#include "peers/fake_tls_listener.h"

namespace tamsel::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

FakeHttpRequest recorded_request(const BeastRequest& request) {
  FakeHttpRequest recorded;
  recorded.method = std::string(request.method_string());
  recorded.target = std::string(request.target());
  // Copies each field in order, so repeated headers stay separate entries.
  for (const auto& field : request) recorded.headers.emplace_back(field.name_string(), field.value());
  recorded.body = request.body();
  return recorded;
}

FakeTlsListener::FakeTlsListener(const TestCertificates& certificates, Session session)
    : session_(std::move(session)),
      context_(asio::ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  context_.use_certificate_chain_file(certificates.cert_file.string());
  context_.use_private_key_file(certificates.key_file.string(), asio::ssl::context::pem);
  port_ = acceptor_.local_endpoint().port();
  thread_ = std::thread([this] { run(); });
}

FakeTlsListener::~FakeTlsListener() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex that hang() waits with, so its wakeup cannot be missed.
    stopping_ = true;
  }
  stopped_.notify_all();
  // Wakes the accept with a connection of its own.
  asio::io_context waker;
  tcp::socket socket(waker);
  boost::system::error_code ignored;
  socket.connect(acceptor_.local_endpoint(), ignored);
  thread_.join();
}

void FakeTlsListener::hang() {
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopping_.load(); });
}

void FakeTlsListener::run() {
  while (!stopping_) {
    tcp::socket socket(io_);
    boost::system::error_code error;
    acceptor_.accept(socket, error);
    // This also catches the waking connection from the destructor, which is then dropped.
    if (stopping_) break;
    if (error) continue;
    TlsSocket tls(std::move(socket), context_);
    tls.handshake(asio::ssl::stream_base::server, error);
    if (error) continue;
    try {
      session_(tls);
    } catch (const std::exception&) {
      // The client went away; the next one is served all the same.
    }
  }
}

}  // namespace tamsel::testing
