#pragma once
// The HyperDeck Ethernet control protocol as this client speaks it: text
// lines over TCP port 9993.
#include <array>
#include <string>
#include <string_view>

namespace tamsel {

inline constexpr unsigned short HYPERDECK_PORT = 9993;
inline constexpr const char* DEFAULT_HYPERDECK_ADDRESS = "192.168.254.100";
inline constexpr std::string_view HYPERDECK_HANDSHAKE = "protocol version: 1.18\n";

// Commands whose reply is taken from a single read (the whole command text must match).
inline constexpr std::array<std::string_view, 11> short_commands = {
    "ping", "quit", "record", "play", "stop", "device info", "clips count", "clips get", "clip info", "remote",
    "configuration"};

// A command of short_commands, or any command beginning with "record".
bool takes_single_read(std::string_view bm_command);

// A multi-line reply is complete once it ends with an empty line.
bool ends_multi_line_reply(std::string_view reply);

}  // namespace tamsel
