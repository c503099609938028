/*
 * Keeps, under one mutex, a map from each served socket to the time it last received data, plus a
 * separate count of receivers still running. `start` adds to both, `heard` refreshes the time, and
 * the shut-down calls and `release` remove a socket from the map without touching the count. Only
 * `receiver_ended` lowers the count, so a receiver can outlive its map entry, and
 * `shut_down_and_wait` waits on the count, not the map.
 */
#include "intake/legacy_relay_receivers.h"

#include <algorithm>

namespace tamsel {

std::size_t LegacyRelayReceivers::served() const {
  const std::lock_guard lock(mutex_);
  return served_.size();
}

void LegacyRelayReceivers::start(const Connection& conn, const std::function<void()>& start_receiver) {
  const std::lock_guard lock(mutex_);
  // Both counts change before `start_receiver` runs, under the lock, so the new thread's `heard`
  // or `receiver_ended` waits until they are in place.
  served_.insert_or_assign(conn, Clock::now());
  ++running_;
  try {
    start_receiver();
  } catch (...) {
    served_.erase(conn);
    --running_;
    throw;
  }
}

void LegacyRelayReceivers::heard(const Connection& conn) {
  const std::lock_guard lock(mutex_);
  if (const auto served = served_.find(conn); served != served_.end()) served->second = Clock::now();
}

LegacyRelayReceivers::Quiet LegacyRelayReceivers::shut_down_locked(const Connection& conn, Clock::time_point now) {
  Quiet quiet;
  // `at` throws for an unserved socket; both callers pass only keys taken from the map.
  quiet.quiet_for = now - served_.at(conn);
  boost::system::error_code error;
  const boost::asio::ip::tcp::endpoint peer = conn->remote_endpoint(error);
  if (!error) quiet.peer = peer.address().to_string() + ":" + std::to_string(peer.port());
  // Its receiver closes it once awake: closing it here could free the
  // descriptor under the receiver's read.
  conn->shutdown(boost::asio::ip::tcp::socket::shutdown_both, error);
  served_.erase(conn);
  return quiet;
}

std::vector<LegacyRelayReceivers::Quiet> LegacyRelayReceivers::shut_down_quiet(Clock::duration limit) {
  const std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  std::vector<Connection> quiet_ones;
  for (const auto& [conn, heard] : served_) {
    // With a 30-minute limit, a socket last heard 31 minutes ago qualifies. The sockets are
    // collected first because shutting one down erases it from the map being walked.
    if (now - heard >= limit) quiet_ones.push_back(conn);
  }
  std::vector<Quiet> shut_down;
  for (const Connection& conn : quiet_ones) shut_down.push_back(shut_down_locked(conn, now));
  return shut_down;
}

std::optional<LegacyRelayReceivers::Quiet> LegacyRelayReceivers::shut_down_quietest() {
  const std::lock_guard lock(mutex_);
  if (served_.empty()) return std::nullopt;
  // The oldest last-heard time is the quietest. On a tie, the one first in map order goes.
  const auto quietest = std::min_element(served_.begin(), served_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
  return shut_down_locked(quietest->first, Clock::now());
}

void LegacyRelayReceivers::release(const Connection& conn) {
  const std::lock_guard lock(mutex_);
  boost::system::error_code ignored;
  conn->close(ignored);
  // `running_` stays as it is; the receiver lowers it afterwards through `receiver_ended`.
  served_.erase(conn);
}

void LegacyRelayReceivers::receiver_ended() {
  const std::lock_guard lock(mutex_);
  --running_;
  all_ended_.notify_all();
}

void LegacyRelayReceivers::shut_down_and_wait() {
  std::unique_lock lock(mutex_);
  for (const auto& [conn, heard] : served_) {
    boost::system::error_code ignored;
    conn->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  }
  // Also waits for receivers whose sockets already left the map and are still finishing.
  all_ended_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace tamsel
