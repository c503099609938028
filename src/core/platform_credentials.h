#pragma once
// The answer of the system's credential store, and on Windows the store
// itself: the Credential Manager, as generic credentials named
// "<service>/<key>" that only the signed-in user can read. (On Linux the
// window program reaches the Secret Service through QtKeychain.) Each call is
// a local call that returns at once.
#include <string>

namespace tamsel {

struct StoreAnswer {
  enum class Kind { found, not_found, unavailable };
  Kind kind = Kind::unavailable;
  // What was read (found only).
  std::string value;
  // Why the store did not answer (unavailable only).
  std::string error;
};

// Where the program finds no D-Bus session bus (on Linux: no
// DBUS_SESSION_BUS_ADDRESS and no bus in XDG_RUNTIME_DIR), the D-Bus
// libraries would start one through dbus-launch under X, with a keyring
// behind it, that outlives the program. This points them at an address that
// nothing answers instead, so the credential store is said to be missing
// and nothing is left running. Call it first, before any library can reach
// for the bus. Elsewhere, and where a bus is there, it does nothing.
void keep_session_bus_from_autolaunching();

// The address that keep_session_bus_from_autolaunching puts in place.
inline constexpr const char* NO_SESSION_BUS_ADDRESS = "unix:abstract=tamsel-no-session-bus";

#ifdef _WIN32
// The entry `key` of `service`: found with its value, not_found, or
// unavailable with the reason.
StoreAnswer read_platform_credential(const std::string& service, const std::string& key);

// Stores `value` (UTF-8) as the entry `key`, replacing an earlier one: found
// with no value once it is stored, else unavailable with the reason.
StoreAnswer write_platform_credential(const std::string& service, const std::string& key, const std::string& value);
#endif

}  // namespace tamsel
