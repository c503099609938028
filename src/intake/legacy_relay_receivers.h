#pragma once
// The connections the relay serves and the receivers still running on them:
// the count the relay reports and bounds, and the wait of the relay's end
// for its last receiver.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include <boost/asio/ip/tcp.hpp>

namespace tamsel {

class LegacyRelayReceivers {
 public:
  using Connection = std::shared_ptr<boost::asio::ip::tcp::socket>;

  // The connections served now.
  std::size_t served() const;

  // Counts `conn` as served and its receiver as running, then calls
  // `start_receiver`; when that throws, neither is counted and the failure
  // passes on.
  void start(const Connection& conn, const std::function<void()>& start_receiver);

  // Closes the connection that its receiver is done with (a failure to close
  // is ignored) and no longer counts it as served.
  void release(const Connection& conn);

  // The receiver's last touch of the relay: the relay's end may go on.
  void receiver_ended();

  // Shuts every served connection down, which wakes its receiver, and waits
  // until every receiver has ended.
  void shut_down_and_wait();

 private:
  mutable std::mutex mutex_;
  std::condition_variable all_ended_;
  std::set<Connection> served_;
  std::size_t running_ = 0;
};

}  // namespace tamsel
