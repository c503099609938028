#pragma once
// The HyperDeck Ethernet control protocol as this client speaks it: text
// lines over TCP port 9993, one command and its reply per connection.
#include <functional>
#include <optional>
#include <string>

#include "Toskar/utilities/hyperdeck_link.h"

namespace tamsel {

inline constexpr unsigned short HYPERDECK_PORT = 9993;
inline constexpr const char* DEFAULT_HYPERDECK_ADDRESS = "192.168.254.100";

// Sends `bm_command` (without line end) to the recorder at `host2`, or at
// DEFAULT_HYPERDECK_ADDRESS when none is given, and returns the reply text.
// With `onNetwork` false nothing is opened and a stand-in reply comes back.
// The reply ends after one read for short commands and "record...", at an
// empty line, when the device closes, or when no byte comes for
// timings.reply_idle (a console line says so). Connection and decoding
// failures throw HyperDeckError after the connection is closed.
std::string send_command(const std::string& bm_command, bool onNetwork,
                         const std::optional<std::string>& host2 = std::nullopt, unsigned short port = HYPERDECK_PORT,
                         const HyperDeckContext& context = {});

// A log operation in the shape of the application logger; empty when none is given.
using LogOperation = std::function<void(const std::string&)>;

// The action for a recording that has timed out: sends "stop" to `bm_ip`
// when it accepts a connection within one second, logging the outcome either
// way when `log_message` is given. Failures of the command itself are passed
// on, and nothing is logged for them.
void recording_timeout(const std::string& bm_ip, const LogOperation& log_message = {},
                       unsigned short port = HYPERDECK_PORT, const HyperDeckContext& context = {});

}  // namespace tamsel
