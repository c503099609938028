#pragma once
// Scripted voice engines and players for the speech pipeline's tests, and
// one log that puts their events and the pipeline's lines in a single order.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "output/speech/audio_player.h"
#include "output/speech/speech_files.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/voice_engine.h"
#include "support/event_wait.h"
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
    return changed_.wait_for(lock, EVENT_WAIT_LIMIT,
                             [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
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

// Hands the text itself over as its "audio". Texts starting with `refuse`
// are refused, "ghost" ends without a sound, "throw" throws something that
// is not a std::exception, and texts starting with `breaks` hand
// "break-part" over and then break off.
class ScriptedEngine : public VoiceEngine {
 public:
  ScriptedEngine(EventLog& log, std::string name, std::string refuse = "fail", std::string breaks = "break")
      : log_(log), name_(std::move(name)), refuse_(std::move(refuse)), breaks_(std::move(breaks)) {}

  void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) override {
    log_.add(name_ + " renders " + text + " as " + voice);
    if (starts_with(text, refuse_.c_str())) throw std::runtime_error(name_ + " refused " + text);
    if (starts_with(text, "throw")) throw 42;
    if (!breaks_.empty() && starts_with(text, breaks_.c_str())) {
      sound.mp3("break-part");
      throw std::runtime_error(name_ + " broke off");
    }
    if (!starts_with(text, "ghost")) sound.mp3(text);
  }

 private:
  EventLog& log_;
  std::string name_;
  std::string refuse_;
  std::string breaks_;
};

// "Plays" the text handed over, noting how many announcement files exist
// when each voice's sound begins; texts starting with "bad" fail; "long"
// texts play until they are stopped; a text equal to `held` is held until
// the text `until` has been played.
class ScriptedPlayer : public AudioPlayer {
 public:
  ScriptedPlayer(EventLog& log, std::filesystem::path directory, std::string held = "", std::string until = "")
      : log_(log), directory_(std::move(directory)), held_(std::move(held)), until_(std::move(until)) {}

  void play(SoundStream& sound) override {
    std::string text;
    bool restarted = true;
    while (const auto piece = sound.next()) {
      if (piece->kind == SoundPiece::Kind::restart) {
        restarted = true;
        text.clear();
        continue;
      }
      text += piece->bytes;
      if (restarted) log_.add("play " + text + " with files " + std::to_string(announcement_files(directory_)));
      restarted = false;
      if (!held_.empty() && text == held_) log_.wait_for("played " + until_);
      if (starts_with(text, "bad")) throw std::runtime_error("cannot play " + text);
      if (starts_with(text, "long")) {
        wait_until_stopped(sound);
        log_.add("stopped " + text);
        return;
      }
    }
    log_.add("played " + text);
  }

 private:
  static void wait_until_stopped(const SoundStream& sound) {
    eventually([&sound] { return sound.stopped(); });
  }

  EventLog& log_;
  std::filesystem::path directory_;
  std::string held_;
  std::string until_;
};

// A scripted "neural" voice into a scripted player, its announcement files
// in `directory`, its lines into `log`.
inline SpeechParts scripted_parts(EventLog& log, const std::filesystem::path& directory) {
  SpeechParts parts;
  parts.engine = std::make_unique<ScriptedEngine>(log, "neural");
  parts.player = std::make_unique<ScriptedPlayer>(log, directory);
  parts.directory = directory;
  parts.lines = log.lines();
  return parts;
}

// Keeps every piece of sound it is handed, as a real player would get them;
// `on_first_piece` runs when the first one comes.
class RecordingPlayer : public AudioPlayer {
 public:
  explicit RecordingPlayer(std::function<void()> on_first_piece = {}) : on_first_piece_(std::move(on_first_piece)) {}

  void play(SoundStream& sound) override {
    while (auto piece = sound.next()) {
      if (pieces_.empty() && on_first_piece_) on_first_piece_();
      pieces_.push_back(std::move(*piece));
    }
  }

  const std::vector<SoundPiece>& pieces() const { return pieces_; }

  // The MP3 bytes of the last voice's sound, or its samples.
  std::string mp3() const {
    std::string bytes;
    for (const SoundPiece& piece : pieces_) {
      if (piece.kind == SoundPiece::Kind::restart) bytes.clear();
      if (piece.kind == SoundPiece::Kind::mp3) bytes += piece.bytes;
    }
    return bytes;
  }
  std::vector<short> samples() const {
    std::vector<short> samples;
    for (const SoundPiece& piece : pieces_) {
      if (piece.kind != SoundPiece::Kind::samples) continue;
      const auto* first = reinterpret_cast<const short*>(piece.bytes.data());
      samples.insert(samples.end(), first, first + piece.bytes.size() / sizeof(short));
    }
    return samples;
  }

 private:
  std::function<void()> on_first_piece_;
  std::vector<SoundPiece> pieces_;
};

}  // namespace tamsel::testing
