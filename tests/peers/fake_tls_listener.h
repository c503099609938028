#pragma once
// A TLS listener on 127.0.0.1 for the fake voice services: one thread that
// accepts connections one at a time and hands each, after the TLS
// handshake, to the service's session.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "peers/fake_http_request.h"
#include "support/test_certificates.h"

namespace tamsel::testing {

using TlsSocket = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

// What a fake records of a request.
FakeHttpRequest recorded_request(const BeastRequest& request);

class FakeTlsListener {
 public:
  using Session = std::function<void(TlsSocket&)>;

  FakeTlsListener(const TestCertificates& certificates, Session session);
  ~FakeTlsListener();
  FakeTlsListener(const FakeTlsListener&) = delete;
  FakeTlsListener& operator=(const FakeTlsListener&) = delete;

  unsigned short port() const { return port_; }

  // For a session that stops answering: returns once the listener stops.
  void hang();

 private:
  void run();

  Session session_;
  boost::asio::io_context io_;
  boost::asio::ssl::context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  std::thread thread_;
};

}  // namespace tamsel::testing
