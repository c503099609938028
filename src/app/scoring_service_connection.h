#pragma once
#include <functional>
#include <mutex>

#include "app/scoring_service_listener.h"
#include "core/settings_section.h"

namespace tamsel {

class SocketIoClient;

// The Socket.IO client on the endpoint of the settings file, read at each attempt.
// Connects with the "scoringService" section of the settings read last (at
// start-up or Re-init); "SocketIOConnect" connects while the window thread
// may hand over a new section.
class ScoringServiceConnection final : public ScoringConnection {
 public:
  ScoringServiceConnection(SocketIoClient& client, SettingsSection section)
      : client_(client), section_(std::move(section)) {}
  void use_section(SettingsSection section);
  void connect() override;
  void disconnect(std::function<void()> then) override;

 private:
  SocketIoClient& client_;
  std::mutex mutex_;
  SettingsSection section_;
};

}  // namespace tamsel
