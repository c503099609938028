#pragma once
// The composer's and the listener's view of the real outside: OBS, the speech
// pipeline, the window's lines, the running lake and the scoring service.
#include <atomic>
#include <mutex>
#include <string>

#include "announcer/announcer_ports.h"
#include "app/event_settings.h"
#include "app/scoring_service_listener.h"

namespace tamsel {

class ControlWindow;
class ObsWriter;
class SocketIoClient;

// The OBS writer: the composer hands it updates and returns at once.
class ObsOverlay final : public OverlaySink {
 public:
  explicit ObsOverlay(ObsWriter& writer) : writer_(writer) {}
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override;
  void resize_leaderboard_background(const std::string& color_source, int row_count) override;

 private:
  ObsWriter& writer_;
};

// The program's speech queue.
class QueuedSpeech final : public SpeechSink {
 public:
  void speak_queued(const std::string& text) override;
};

// The window's two lines, reachable before the window exists: until it is
// attached, updates are kept and the last of each line is shown on attaching.
class WindowLines final : public LastEventLine {
 public:
  void attach(ControlWindow& window);
  void set_status(const std::string& text);
  void set_last_event(const std::string& text) override;

 private:
  std::mutex mutex_;
  ControlWindow* window_ = nullptr;
  std::string pending_status_;
  std::string pending_last_event_;
};

// The running lake, read under the settings lock.
class RunningLake final : public LakeSetting {
 public:
  explicit RunningLake(const RunningSettings& settings) : settings_(settings) {}
  std::string lake_target() const override { return settings_.lake_target(); }

 private:
  const RunningSettings& settings_;
};

// The Socket.IO client on the endpoint of the settings file, read at each attempt.
class ScoringServiceConnection final : public ScoringConnection {
 public:
  explicit ScoringServiceConnection(SocketIoClient& client) : client_(client) {}
  void connect() override;
  void disconnect(std::function<void()> then) override;

 private:
  SocketIoClient& client_;
};

}  // namespace tamsel
