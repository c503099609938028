/*
 * Runs a Socket.IO client on three threads of control: connect() opens the first session on the
 * caller's thread, a reader thread runs each session and reconnects after drops, and the
 * dispatcher runs every handler and notification in posted order. mutex_ guards the shared state,
 * namely stopping_, the active link, the handler table and the after-reader queue, while
 * connecting_ serialises connect() calls. stop_run() sets stopping_, interrupts whichever link is
 * registered and wakes a reconnection wait; join_run() then waits out the reader thread. Handlers
 * are looked up when the dispatcher runs them, so a replacement applies to events already read.
 */
#include "intake/socketio_client.h"

#include <stdexcept>

#include "core/console.h"
#include "core/named_thread.h"
#include "core/render.h"

namespace tamsel {

// Makes a link reachable by disconnect() while it opens or runs a session;
// a link registered after disconnect() is interrupted at once.
class SocketIoClient::LinkRegistration {
 public:
  LinkRegistration(SocketIoClient& client, SocketIoLink& link) : client_(client) {
    const std::lock_guard lock(client_.mutex_);
    client_.active_link_ = &link;
    // Checked under the lock stop_run takes, so either a stop sees this link or this sees the
    // stop; none slips between.
    if (client_.stopping_) link.interrupt(SocketIoSession::farewell());
  }
  ~LinkRegistration() {
    const std::lock_guard lock(client_.mutex_);
    // Cleared before the link is destroyed, so stop_run never interrupts a freed link.
    client_.active_link_ = nullptr;
  }
  LinkRegistration(const LinkRegistration&) = delete;
  LinkRegistration& operator=(const LinkRegistration&) = delete;

 private:
  SocketIoClient& client_;
};

SocketIoClient::SocketIoClient(SocketIoOptions options, LinkFactory make_link)
    : options_(options), make_link_(std::move(make_link)) {}

SocketIoClient::~SocketIoClient() {
  // Stop before join: the reader may be blocked in a read or a reconnection wait that only the
  // stop ends.
  stop_run();
  join_run();
}

void SocketIoClient::on(const std::string& event, EventHandler handler) {
  const std::lock_guard lock(mutex_);
  handlers_[event] = std::move(handler);
}

void SocketIoClient::on_connect(Notification handler) {
  const std::lock_guard lock(mutex_);
  on_connect_ = std::move(handler);
}

void SocketIoClient::on_disconnect(Notification handler) {
  const std::lock_guard lock(mutex_);
  on_disconnect_ = std::move(handler);
}

void SocketIoClient::on_reconnect_wait(WaitNotification handler) {
  const std::lock_guard lock(mutex_);
  on_reconnect_wait_ = std::move(handler);
}

void SocketIoClient::connect(const SocketIoEndpoint& endpoint) {
  const std::lock_guard serial(connecting_);
  // The count taken before stopping the old run lets the check below see a disconnect() that
  // arrived during the join.
  const auto stops_before = [this] {
    const std::lock_guard lock(mutex_);
    return disconnect_calls_;
  }();
  stop_run();
  join_run();
  {
    const std::lock_guard lock(mutex_);
    // A disconnect() since this call began wins over it.
    if (disconnect_calls_ != stops_before) throw std::runtime_error("the connection attempt was stopped");
    // Reset only now, after the old reader has ended, so that reader never sees stopping_ cleared.
    stopping_ = false;
  }
  // Opened without mutex_ held, so disconnect() can interrupt the attempt through the registered
  // link.
  auto session = open_session(endpoint);
  const std::lock_guard lock(mutex_);
  // A disconnect() during open_session set stopping_; the fresh session is destroyed as the
  // exception unwinds.
  if (stopping_) throw std::runtime_error("the connection attempt was stopped");
  // Set under the same lock as the stopping_ check, so a later disconnect() queues its callback
  // for reader_ended.
  reader_running_ = true;
  thread_ = start_named_thread(
      "SocketIOClient", [this, endpoint, moved = std::move(session)]() mutable { run(endpoint, std::move(moved)); });
}

void SocketIoClient::disconnect(Notification then) {
  {
    const std::lock_guard lock(mutex_);
    ++disconnect_calls_;
    // While a reader runs, the callback waits in after_reader_ for reader_ended; otherwise it is
    // posted at once below.
    if (reader_running_) {
      if (then) after_reader_.push_back(std::move(then));
      then = nullptr;
    }
  }
  stop_run();
  if (then) dispatcher_.post([call = std::move(then)] { guarded(call, "stop"); });
}

void SocketIoClient::stop_run() {
  const std::lock_guard lock(mutex_);
  stopping_ = true;
  if (active_link_ != nullptr) active_link_->interrupt(SocketIoSession::farewell());
  wake_.notify_all();
}

void SocketIoClient::join_run() {
  std::thread ending;
  {
    const std::lock_guard lock(mutex_);
    // Taken out under the lock and joined outside it, because the reader thread takes mutex_
    // before it finishes.
    ending = std::move(thread_);
  }
  if (ending.joinable()) ending.join();
}

std::unique_ptr<SocketIoSession> SocketIoClient::open_session(const SocketIoEndpoint& endpoint) {
  auto link = make_link_();
  SocketIoLink& opening = *link;
  // The session owns the link from here; opening stays a plain reference for registration and
  // open.
  auto session = std::make_unique<SocketIoSession>(std::move(link), options_.session);
  // Unregistered before a failed session and its link are destroyed.
  const LinkRegistration registration(*this, opening);
  opening.open(endpoint, options_.open_timeout);
  session->join();
  return session;
}

std::unique_ptr<SocketIoSession> SocketIoClient::reconnect(const SocketIoEndpoint& endpoint, ReconnectDelay& delay) {
  for (;;) {
    // Each pass takes the next wait from delay; a success resets it for the next drop.
    const std::chrono::milliseconds wait = delay.next();
    // Through the dispatcher, so that it follows the disconnect notification.
    dispatcher_.post([this, wait] {
      WaitNotification waiting;
      {
        const std::lock_guard lock(mutex_);
        waiting = on_reconnect_wait_;
      }
      if (waiting) guarded([&] { waiting(wait); }, "reconnect wait");
    });
    {
      std::unique_lock lock(mutex_);
      // With the predicate, wait_for returns true when stopping_ was set, ending reconnection
      // without another attempt.
      if (wake_.wait_for(lock, wait, [this] { return stopping_; })) return nullptr;
    }
    try {
      auto session = open_session(endpoint);
      delay.reset();
      return session;
    } catch (const std::exception& e) {
      // A failure caused by a stop ends the retries quietly; any other is reported and retried.
      if (stopping()) return nullptr;
      console_line("Socket.IO: reconnecting failed: " + text_form(e));
    }
  }
}

void SocketIoClient::run(const SocketIoEndpoint& endpoint, std::unique_ptr<SocketIoSession> session) {
  read_sessions(endpoint, std::move(session));
  reader_ended();
}

void SocketIoClient::read_sessions(const SocketIoEndpoint& endpoint, std::unique_ptr<SocketIoSession> session) {
  ReconnectDelay delay(options_.reconnect, uniform_random());
  while (session && !stopping()) {
    // Posted per session, so each reconnection gets its own connect notification.
    notify(&SocketIoClient::on_connect_, "connect");
    SessionEnd end;
    {
      // Registered only while the session runs, and unregistered before the session is reset
      // below.
      const LinkRegistration registration(*this, session->link());
      end = session->run([this](const SocketIoEvent& event) { deliver(event); });
    }
    session.reset();
    notify(&SocketIoClient::on_disconnect_, "disconnect");
    console_line("Socket.IO: disconnected: " + end.reason);
    // A session end that asks for no reconnection ends the reader.
    if (!end.reconnect) return;
    session = reconnect(endpoint, delay);
  }
}

void SocketIoClient::reader_ended() {
  const std::lock_guard lock(mutex_);
  reader_running_ = false;
  for (Notification& then : after_reader_) {
    // Posted after the reader's last events and its disconnect notification, so with the
    // dispatcher's ordering these callbacks run after them.
    dispatcher_.post([call = std::move(then)] { guarded(call, "stop"); });
  }
  after_reader_.clear();
}

void SocketIoClient::deliver(const SocketIoEvent& event) {
  // The handler registered when the event is handled, not when it was read.
  dispatcher_.post([this, event] {
    EventHandler handler;
    {
      const std::lock_guard lock(mutex_);
      const auto found = handlers_.find(event.name);
      if (found != handlers_.end()) handler = found->second;
    }
    if (handler) guarded([&] { handler(event.args); }, quoted_form(event.name));
  });
}

// Takes a pointer to member so the notification is read under the lock when the dispatcher runs
// it, not when it was posted.
void SocketIoClient::notify(const Notification SocketIoClient::*handler, const char* what) {
  dispatcher_.post([this, handler, what] {
    Notification copy;
    {
      const std::lock_guard lock(mutex_);
      copy = this->*handler;
    }
    if (copy) guarded(copy, what);
  });
}

void SocketIoClient::guarded(const std::function<void()>& call, const std::string& what) {
  try {
    call();
  } catch (const std::exception& e) {
    console_line("Socket.IO: the " + what + " handler failed: " + text_form(e));
  } catch (...) {
    console_line("Socket.IO: the " + what + " handler failed");
  }
}

bool SocketIoClient::stopping() const {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace tamsel
