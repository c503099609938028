/*
 * Keeps the latest settings section under a mutex. Each connect copies the section out and reads
 * the endpoint from the copy, so the lock is not held while the client connects.
 */
#include "app/scoring_service_connection.h"

#include <utility>

#include "intake/socketio_client.h"
#include "intake/socketio_endpoint.h"

namespace tamsel {

void ScoringServiceConnection::use_section(SettingsSection section) {
  const std::lock_guard lock(mutex_);
  section_ = std::move(section);
}

void ScoringServiceConnection::connect() {
  SettingsSection section;
  {
    const std::lock_guard lock(mutex_);
    section = section_;
  }
  client_.connect(read_scoring_service_endpoint(section));
}

void ScoringServiceConnection::disconnect(std::function<void()> then) { client_.disconnect(std::move(then)); }

}  // namespace tamsel
