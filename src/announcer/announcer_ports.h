#pragma once
// Everything the composer reaches outside itself besides the results stores:
// the OBS overlay, the speech queue, the window's last-event line, the wall
// clock and the configured lake. The application fills them with the real
// OBS client, speech pipeline, window and running settings; tests with fakes.
#include <string>

namespace tamsel {

// The OBS text inputs and the colour panel behind the leaderboard. Neither
// call hands a failure back: the implementation logs its own.
class OverlaySink {
 public:
  virtual ~OverlaySink() = default;
  virtual void send_text_to_obs(const std::string& text_source, const std::string& message_text,
                                int font_size) = 0;
  virtual void resize_leaderboard_background(const std::string& color_source, int row_count) = 0;
  // The updates made between the two belong to one message, so they may
  // reach OBS together, still in the order made. The composer calls them
  // under its lock, one message at a time.
  virtual void begin_message() {}
  virtual void end_message() {}
};

// begin_message() and end_message() around one scope, a failure included.
class OverlayMessage {
 public:
  explicit OverlayMessage(OverlaySink& overlay) : overlay_(overlay) { overlay_.begin_message(); }
  ~OverlayMessage() { overlay_.end_message(); }
  OverlayMessage(const OverlayMessage&) = delete;
  OverlayMessage& operator=(const OverlayMessage&) = delete;

 private:
  OverlaySink& overlay_;
};

// Appends a sentence to the speech queue and returns at once.
class SpeechSink {
 public:
  virtual ~SpeechSink() = default;
  virtual void speak_queued(const std::string& text) = 0;
};

// The window's last-event line. Callable from any thread; never waits for the
// window thread to show the text.
class LastEventLine {
 public:
  virtual ~LastEventLine() = default;
  virtual void set_last_event(const std::string& text) = 0;
};

// The current wall-clock time in seconds.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual double now_seconds() const = 0;
};

// The running `lake_target`, read under the settings lock for that read alone.
class LakeSetting {
 public:
  virtual ~LakeSetting() = default;
  virtual std::string lake_target() const = 0;
};

// The composer's view of the outside; every reference outlives the composer.
struct ComposerPorts {
  OverlaySink& overlay;
  SpeechSink& speech;
  LastEventLine& last_event;
  WallClock& clock;
  LakeSetting& lake;
};

}  // namespace tamsel
