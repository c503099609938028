#pragma once
// One command to a HyperDeck recorder and its reply.
#include <optional>
#include <string>

#include "Toskar/utilities/hyperdeck_commands.h"
#include "Toskar/utilities/hyperdeck_context.h"

namespace tamsel {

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

}  // namespace tamsel
