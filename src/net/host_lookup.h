#pragma once
// Host-name look-ups bounded like the connection they lead to. The system's
// resolver cannot be cancelled once it asks, so each look-up runs on a
// short-lived thread of its own ("HostLookup"); a caller whose deadline
// passes goes on without it, and the thread ends whenever the resolver answers.
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "net/deadline_runner.h"

namespace tamsel {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;

// A blocking look-up of `host` and `service`; throws boost::system::system_error.
using HostResolver = std::function<Endpoints(const std::string& host, const std::string& service)>;

// The system's resolver.
Endpoints system_host_lookup(const std::string& host, const std::string& service);

// The addresses of `host` (an address text stands for itself and is not
// looked up), found within `limit` on `runner`; throws
// step_failure("look-up of {host}", ...) when the resolver fails, is too
// slow or the runner is interrupted.
Endpoints look_up_host(DeadlineRunner& runner, const std::string& host, const std::string& service,
                       const StepLimit& limit, const HostResolver& resolver = system_host_lookup);

}  // namespace tamsel
