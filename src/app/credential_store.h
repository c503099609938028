#pragma once
// The system's credential store (the Secret Service on Linux through
// QtKeychain, the Credential Manager on Windows through the platform file):
// where the OBS password and the cloud speech key are kept, so that they are
// never in the settings file.
// Every call runs on a thread with a Qt event loop (the window thread) and
// answers later on that thread; the store is a local service, not a peer on
// the network, and an answer that never comes is given up after a bound.
#include <QString>

#include <chrono>
#include <functional>
#include <string>

#include "core/platform_credentials.h"

namespace tamsel {

class CredentialStore {
 public:
  using Done = std::function<void(const StoreAnswer& answer)>;

  // `service`: the name under which the program's entries are kept.
  explicit CredentialStore(QString service = QStringLiteral("Tamsel"),
                           std::chrono::milliseconds limit = std::chrono::seconds(10));

  // `done` gets the entry, not_found, or unavailable with the reason.
  void read(const std::string& key, Done done) const;
  // `done` gets found (with no value) once the entry is stored.
  void write(const std::string& key, const std::string& value, Done done) const;

 private:
  QString service_;
  std::chrono::milliseconds limit_;
};

}  // namespace tamsel
