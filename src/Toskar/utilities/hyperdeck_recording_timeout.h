#pragma once
// The action for a recording that has timed out: stop the recorder if it answers.
#include <functional>
#include <string>

#include "Toskar/utilities/hyperdeck_commands.h"
#include "Toskar/utilities/hyperdeck_context.h"

namespace tamsel {

// A log operation in the shape of the application logger; empty when none is given.
using LogOperation = std::function<void(const std::string&)>;

// Sends "stop" to `bm_ip` when it accepts a connection within one second,
// logging the outcome either way when `log_message` is given. Failures of the
// command itself are passed on, and nothing is logged for them.
void recording_timeout(const std::string& bm_ip, const LogOperation& log_message = {},
                       unsigned short port = HYPERDECK_PORT, const HyperDeckContext& context = {});

}  // namespace tamsel
