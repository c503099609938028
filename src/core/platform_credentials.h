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

#ifdef _WIN32
// The entry `key` of `service`: found with its value, not_found, or
// unavailable with the reason.
StoreAnswer read_platform_credential(const std::string& service, const std::string& key);

// Stores `value` (UTF-8) as the entry `key`, replacing an earlier one: found
// with no value once it is stored, else unavailable with the reason.
StoreAnswer write_platform_credential(const std::string& service, const std::string& key, const std::string& value);
#endif

}  // namespace tamsel
