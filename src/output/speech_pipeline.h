#pragma once
// The speech pipeline: texts queued by the composer are spoken one after
// another by the "TTSWorker" thread; speak_async speaks one text at once on a
// thread of its own. Each text is rendered into an announcement file, played,
// and then the previous announcement's file is deleted.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "output/audio_player.h"
#include "output/speech_files.h"
#include "output/speech_text_queue.h"
#include "output/voice_engine.h"

namespace tamsel {

// Where the pipeline's lines go: the application log and the console.
struct SpeechLines {
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> console;
};

// The program's own lines: log_message and console_line.
SpeechLines program_speech_lines();

struct SpeechParts {
  std::unique_ptr<VoiceEngine> engine;
  // Speaks a text that `engine` failed to render; may be empty.
  std::unique_ptr<VoiceEngine> fallback;
  std::unique_ptr<AudioPlayer> player;
  std::string voice = DEFAULT_VOICE;
  // Empty: the system temporary directory.
  std::filesystem::path directory;
  // How long a rendered file may take to appear.
  std::chrono::milliseconds file_wait{2000};
  SpeechLines lines = program_speech_lines();
};

class SpeechPipeline {
 public:
  explicit SpeechPipeline(SpeechParts parts);
  // Stops taking texts from the queue and waits for the text being spoken
  // and for every one-off speech thread. The program's own pipeline is never
  // destroyed: closing the window ends the program with its speech threads.
  ~SpeechPipeline();
  SpeechPipeline(const SpeechPipeline&) = delete;
  SpeechPipeline& operator=(const SpeechPipeline&) = delete;

  // Starts the "TTSWorker" thread unless it is running.
  void start_tts_worker();

  // Adds the text to tts_queue and returns at once.
  void speak_queued(const std::string& text);

  // Speaks the text on a new thread of its own and returns at once.
  void speak_async(const std::string& text);

  // Renders, plays and rotates one announcement on the calling thread;
  // returns when it is over and never throws.
  void speak(const std::string& text) noexcept;

 private:
  void worker_loop();
  void speak_announcement(const std::string& text);
  bool render(const std::string& text, const std::filesystem::path& path);
  bool wait_for_file(const std::filesystem::path& path);

  SpeechParts parts_;
  TextQueue tts_queue_;
  PreviousFile previous_file_;

  std::mutex worker_mutex_;
  std::thread tts_thread_;
  std::atomic<bool> worker_running_{false};

  std::mutex one_off_mutex_;
  std::condition_variable one_off_ended_;
  int one_off_running_ = 0;
  std::atomic<int> one_off_count_{0};
};

}  // namespace tamsel
