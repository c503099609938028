#pragma once
// Scripted voice engines and players for the speech pipeline's tests, and
// one log that puts their events and the pipeline's lines in a single order.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/audio_player.h"
#include "output/speech_files.h"
#include "output/speech_pipeline.h"
#include "output/voice_engine.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {

class EventLog {
 public:
  void add(const std::string& event) {
    {
      const std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    changed_.notify_all();
  }

  std::vector<std::string> events() const {
    const std::lock_guard lock(mutex_);
    return events_;
  }

  // Waits for the event; false if it never comes (the test then fails
  // instead of hanging).
  bool wait_for(const std::string& event) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      return std::find(events_.begin(), events_.end(), event) != events_.end();
    });
  }

  SpeechLines lines() {
    return {[this](const std::string& message) { add("log " + message); },
            [this](const std::string& text) { add("console " + text); }};
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
};

inline bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

inline int announcement_files(const std::filesystem::path& directory) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (starts_with(entry.path().filename().string(), ANNOUNCEMENT_FILE_PREFIX)) ++count;
  return count;
}

// Writes the text itself as the "audio". Texts starting with `refuse` are
// refused, "ghost" renders without writing a file, "throw" throws something
// that is not a std::exception.
class ScriptedEngine : public VoiceEngine {
 public:
  ScriptedEngine(EventLog& log, std::string name, std::string refuse = "fail")
      : log_(log), name_(std::move(name)), refuse_(std::move(refuse)) {}

  void render(const std::string& text, const std::string& voice, const std::filesystem::path& path) override {
    log_.add(name_ + " renders " + text + " as " + voice);
    if (starts_with(text, refuse_.c_str())) throw std::runtime_error(name_ + " refused " + text);
    if (starts_with(text, "throw")) throw 42;
    if (!starts_with(text, "ghost")) write_file(path, text);
  }

 private:
  EventLog& log_;
  std::string name_;
  std::string refuse_;
};

// "Plays" the text in the file, noting how many announcement files exist;
// texts starting with "bad" fail; a text equal to `hold_until_played` is held
// until that other text has been played.
class ScriptedPlayer : public AudioPlayer {
 public:
  ScriptedPlayer(EventLog& log, std::filesystem::path directory, std::string held = "", std::string until = "")
      : log_(log), directory_(std::move(directory)), held_(std::move(held)), until_(std::move(until)) {}

  void play(const std::filesystem::path& path) override {
    const std::string text = read_file(path);
    log_.add("play " + text + " with files " + std::to_string(announcement_files(directory_)));
    if (!held_.empty() && text == held_) log_.wait_for("played " + until_);
    if (starts_with(text, "bad")) throw std::runtime_error("cannot play " + text);
    log_.add("played " + text);
  }

 private:
  EventLog& log_;
  std::filesystem::path directory_;
  std::string held_;
  std::string until_;
};

}  // namespace tamsel::testing
