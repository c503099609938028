#include "intake/legacy_relay_receivers.h"

namespace tamsel {

std::size_t LegacyRelayReceivers::served() const {
  const std::lock_guard lock(mutex_);
  return served_.size();
}

void LegacyRelayReceivers::start(const Connection& conn, const std::function<void()>& start_receiver) {
  const std::lock_guard lock(mutex_);
  served_.insert(conn);
  ++running_;
  try {
    start_receiver();
  } catch (...) {
    served_.erase(conn);
    --running_;
    throw;
  }
}

void LegacyRelayReceivers::release(const Connection& conn) {
  const std::lock_guard lock(mutex_);
  boost::system::error_code ignored;
  conn->close(ignored);
  served_.erase(conn);
}

void LegacyRelayReceivers::receiver_ended() {
  const std::lock_guard lock(mutex_);
  --running_;
  all_ended_.notify_all();
}

void LegacyRelayReceivers::shut_down_and_wait() {
  std::unique_lock lock(mutex_);
  for (const Connection& conn : served_) {
    boost::system::error_code ignored;
    conn->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }
  all_ended_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace tamsel
