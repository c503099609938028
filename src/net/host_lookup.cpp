/*
 * Bounds a blocking resolver by running it on a detached thread and waiting for its answer as a
 * step on the caller's DeadlineRunner. The thread and the caller share a Lookup through
 * shared_ptr. Under its mutex, the thread stores the answer and calls wake, which posts the
 * cancellation of a never-expiring timer onto the runner's context. The caller clears wake once it
 * stops waiting, so a late answer only fills the shared Lookup.
 */
#include "net/host_lookup.h"

#include <memory>
#include <mutex>
#include <thread>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "core/named_thread.h"

namespace tamsel {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Shared by a look-up and its thread, which may outlive it.
struct Lookup {
  std::mutex mutex;
  bool answered = false;
  boost::system::error_code error;
  Endpoints found;
  // Set while someone waits for the answer: wakes them on their own context.
  std::function<void()> wake;
};

void resolve_for(const std::shared_ptr<Lookup>& lookup, const HostResolver& resolver, const std::string& host,
                 const std::string& service) {
  boost::system::error_code error;
  Endpoints found;
  try {
    found = resolver(host, service);
    // An empty answer counts as host_not_found, so a caller never gets an empty list.
    if (found.empty()) error = asio::error::host_not_found;
  } catch (const boost::system::system_error& failure) {
    error = failure.code();
  } catch (...) {
    // Any other exception also becomes host_not_found, so nothing escapes the detached thread.
    error = asio::error::host_not_found;
  }
  const std::lock_guard lock(lookup->mutex);
  lookup->answered = true;
  lookup->error = error;
  lookup->found = std::move(found);
  if (lookup->wake) lookup->wake();
}

}  // namespace

Endpoints system_host_lookup(const std::string& host, const std::string& service) {
  asio::io_context io;
  tcp::resolver resolver(io);
  Endpoints found;
  for (const auto& entry : resolver.resolve(host, service)) found.push_back(entry.endpoint());
  return found;
}

Endpoints look_up_host(DeadlineRunner& runner, const std::string& host, const std::string& service,
                       const StepLimit& limit, const HostResolver& resolver) {
  boost::system::error_code not_an_address;
  const asio::ip::address address = asio::ip::make_address(host, not_an_address);
  if (!not_an_address) {
    try {
      return {tcp::endpoint(address, static_cast<unsigned short>(std::stoul(service)))};
    } catch (const std::exception&) {
      // A named service: the resolver knows it.
    }
  }

  auto lookup = std::make_shared<Lookup>();
  // The answer arrives as the cancellation of a timer that never expires.
  auto answer = std::make_shared<asio::steady_timer>(runner.context(), asio::steady_timer::time_point::max());
  {
    const std::lock_guard lock(lookup->mutex);
    // The cancellation is posted, not done here, because the timer belongs to the runner's context
    // and must only be touched on its thread.
    lookup->wake = [&io = runner.context(), answer] { asio::post(io, [answer] { answer->cancel(); }); };
  }
  start_named_thread("HostLookup", [lookup, resolver, host, service] {
    resolve_for(lookup, resolver, host, service);
  }).detach();

  const auto stop_waiting = [&] {
    const std::lock_guard lock(lookup->mutex);
    lookup->wake = nullptr;
    answer->cancel();
  };
  const StepOutcome waited = runner.run(limit, [&](auto done) { answer->async_wait(done); }, stop_waiting);
  // run calls stop_waiting only for a late step, so it runs again here. This clears wake in every
  // case before the Lookup is read.
  stop_waiting();

  const std::lock_guard lock(lookup->mutex);
  const std::string step = "look-up of " + host;
  // A completed wait is the timer's cancellation, so its operation_aborted is not an error. Only a
  // time-out or an interrupt throws here.
  if (waited.end != StepOutcome::End::completed) throw step_failure(step, waited, limit);
  if (lookup->error) throw step_failure(step, {StepOutcome::End::completed, lookup->error}, limit);
  return lookup->found;
}

}  // namespace tamsel
