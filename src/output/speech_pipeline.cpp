#include "output/speech_pipeline.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/platform_thread_name.h"
#include "core/render.h"

#include <stdexcept>

namespace tamsel {

namespace {

constexpr const char* WORKER_NAME = "TTSWorker";
constexpr auto FILE_POLL_INTERVAL = std::chrono::milliseconds(50);

std::filesystem::path announcement_directory(const std::filesystem::path& chosen) {
  return chosen.empty() ? std::filesystem::temp_directory_path() : chosen;
}

}  // namespace

SpeechLines program_speech_lines() {
  return {[](const std::string& message) { log_message(message); },
          [](const std::string& text) { console_line(text); }};
}

SpeechPipeline::SpeechPipeline(SpeechParts parts)
    : parts_(std::move(parts)), previous_file_(parts_.lines.log) {
  if (!parts_.engine || !parts_.player) throw std::invalid_argument("a speech pipeline needs a voice engine and a player");
}

SpeechPipeline::~SpeechPipeline() {
  tts_queue_.close();
  {
    const std::lock_guard lock(worker_mutex_);
    if (tts_thread_.joinable()) tts_thread_.join();
  }
  std::unique_lock lock(one_off_mutex_);
  one_off_ended_.wait(lock, [this] { return one_off_running_ == 0; });
}

void SpeechPipeline::start_tts_worker() {
  const std::lock_guard lock(worker_mutex_);
  if (worker_running_) {
    parts_.lines.console("TTS worker already running");
    return;
  }
  // The last worker has ended: its thread only needs collecting.
  if (tts_thread_.joinable()) tts_thread_.join();
  try {
    worker_running_ = true;
    tts_thread_ = std::thread([this] { worker_loop(); });
    parts_.lines.console("Started TTS worker");
  } catch (const std::exception& failure) {
    worker_running_ = false;
    parts_.lines.console("Cannot start the TTS worker: " + text_form(failure));
  }
}

void SpeechPipeline::worker_loop() {
  set_current_thread_name(WORKER_NAME);
  parts_.lines.console(std::string("TTS worker started in thread ") + WORKER_NAME);
  while (const std::optional<std::string> text = tts_queue_.pop()) {
    parts_.lines.console(std::string("TTS worker got text in ") + WORKER_NAME + ": " + quoted_form(*text));
    speak(*text);
  }
  worker_running_ = false;
}

void SpeechPipeline::speak_queued(const std::string& text) {
  parts_.lines.log("speak_queued called on " + current_thread_name() + ": " + quoted_form(text));
  tts_queue_.push(text);
  parts_.lines.log("Queue size now: " + text_form(Json(tts_queue_.size())));
}

void SpeechPipeline::speak_async(const std::string& text) {
  const std::string name = "TTSAsync-" + text_form(Json(++one_off_count_));
  {
    const std::lock_guard lock(one_off_mutex_);
    ++one_off_running_;
  }
  try {
    std::thread([this, name, text] {
      set_current_thread_name(name.c_str());
      speak(text);
      const std::lock_guard lock(one_off_mutex_);
      --one_off_running_;
      one_off_ended_.notify_all();
    }).detach();
  } catch (const std::exception& failure) {
    const std::lock_guard lock(one_off_mutex_);
    --one_off_running_;
    parts_.lines.console("Cannot start a speech thread for " + quoted_form(text) + ": " + text_form(failure));
  }
}

void SpeechPipeline::speak(const std::string& text) noexcept {
  // Whatever happens to one text, the thread that speaks it goes on.
  try {
    speak_announcement(text);
  } catch (const std::exception& failure) {
    parts_.lines.console("Announcement abandoned: " + text_form(failure));
  } catch (...) {
    parts_.lines.console("Announcement abandoned: unknown failure");
  }
}

void SpeechPipeline::speak_announcement(const std::string& text) {
  parts_.lines.log("speak() entered on thread " + current_thread_name() + ": " + quoted_form(text));
  const std::filesystem::path path = new_announcement_path(announcement_directory(parts_.directory));
  if (!render(text, path)) return;
  parts_.lines.log(path.string());
  if (!wait_for_file(path)) return;
  try {
    parts_.player->play(path);
  } catch (const std::exception& failure) {
    parts_.lines.log("Audio playback failed: " + text_form(failure));
  }
  previous_file_.rotate(path);
}

bool SpeechPipeline::render(const std::string& text, const std::filesystem::path& path) {
  try {
    parts_.engine->render(text, parts_.voice, path);
    return true;
  } catch (const std::exception& failure) {
    parts_.lines.console("TTS generation failed: " + text_form(failure));
  }
  if (!parts_.fallback) return false;
  // No announcement is lost when the chosen voice cannot be reached.
  try {
    parts_.fallback->render(text, parts_.voice, path);
    return true;
  } catch (const std::exception& failure) {
    parts_.lines.console("TTS generation failed: " + text_form(failure));
  }
  return false;
}

bool SpeechPipeline::wait_for_file(const std::filesystem::path& path) {
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() - started > parts_.file_wait) {
      parts_.lines.log("Timed out waiting for file: " + path.string());
      return false;
    }
    std::this_thread::sleep_for(FILE_POLL_INTERVAL);
  }
  return true;
}

}  // namespace tamsel
