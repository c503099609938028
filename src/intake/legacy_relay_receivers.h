#pragma once
// The connections the relay serves and the receivers still running on them:
// the count the relay reports and bounds, when each connection last received
// something, and the wait of the relay's end for its last receiver.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace tamsel {

class LegacyRelayReceivers {
 public:
  using Connection = std::shared_ptr<boost::asio::ip::tcp::socket>;
  using Clock = std::chrono::steady_clock;

  // A connection shut down for receiving nothing: its peer as "{ip}:{port}"
  // and how long it had been quiet.
  struct Quiet {
    std::string peer;
    Clock::duration quiet_for{};
  };

  // The connections served now.
  std::size_t served() const;

  // Counts `conn` as served and its receiver as running, then calls
  // `start_receiver`; when that throws, neither is counted and the failure
  // passes on. A new connection counts as having received something now.
  void start(const Connection& conn, const std::function<void()>& start_receiver);

  // `conn` received something now.
  void heard(const Connection& conn);

  // Shuts down every served connection that has received nothing for
  // `limit`, which wakes its receiver, and no longer counts it.
  std::vector<Quiet> shut_down_quiet(Clock::duration limit);

  // The same for the one connection quiet longest; none when none is served.
  std::optional<Quiet> shut_down_quietest();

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
  // Each served connection and when it last received something.
  std::map<Connection, Clock::time_point> served_;
  std::size_t running_ = 0;

  Quiet shut_down_locked(const Connection& conn, Clock::time_point now);
};

}  // namespace tamsel
