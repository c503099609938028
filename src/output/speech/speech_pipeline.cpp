#include "output/speech/speech_pipeline.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/named_thread.h"
#include "core/platform_thread_name.h"
#include "core/render.h"
#include "core/text.h"
#include "output/speech/speech_announcement.h"
#include "core/path_text.h"

#include <stdexcept>
#include <utility>

namespace tamsel {

namespace {

constexpr const char* WORKER_NAME = "TTSWorker";
constexpr auto FILE_POLL_INTERVAL = std::chrono::milliseconds(50);

std::filesystem::path announcement_directory(const std::filesystem::path& chosen) {
  return chosen.empty() ? std::filesystem::temp_directory_path() : chosen;
}

Json whole_seconds(std::chrono::steady_clock::duration duration) {
  return Json(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// "1 waiting sentence", "3 waiting sentences".
std::string sentence_count(std::size_t count) {
  return text_form(Json(count)) + (count == 1 ? " waiting sentence" : " waiting sentences");
}

std::shared_ptr<const SpeechParts> checked_parts(SpeechParts parts) {
  if (!parts.engine || !parts.player) throw std::invalid_argument("a speech pipeline needs a voice engine and a player");
  return std::make_shared<const SpeechParts>(std::move(parts));
}

}  // namespace

SpeechLines program_speech_lines() {
  return {[](const std::string& message) { log_message(message); },
          [](const std::string& text) { console_line(text); }};
}

SpeechPipeline::SpeechPipeline(SpeechParts parts, Clocks clocks)
    : lines_(parts.lines),
      clocks_(std::move(clocks)),
      parts_(checked_parts(std::move(parts))),
      tts_queue_(clocks_),
      previous_file_(lines_.log),
      cooldown_(parts_->online_retry, lines_.log, clocks_) {}

void SpeechPipeline::use_parts(SpeechParts parts) {
  std::shared_ptr<const SpeechParts> next = checked_parts(std::move(parts));
  cooldown_.set_retry_after(next->online_retry);
  const std::lock_guard lock(parts_mutex_);
  parts_ = std::move(next);
}

std::shared_ptr<const SpeechParts> SpeechPipeline::current_parts() const {
  const std::lock_guard lock(parts_mutex_);
  return parts_;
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
    lines_.console("TTS worker already running");
    return;
  }
  // The last worker has ended: its thread only needs collecting.
  if (tts_thread_.joinable()) tts_thread_.join();
  try {
    worker_running_ = true;
    tts_thread_ = start_named_thread(WORKER_NAME, lines_.log, [this] { worker_loop(); });
    lines_.console("Started TTS worker");
  } catch (const std::exception& failure) {
    worker_running_ = false;
    lines_.console("Cannot start the TTS worker: " + text_form(failure));
  }
}

void SpeechPipeline::worker_loop() {
  lines_.console(std::string("TTS worker started in thread ") + WORKER_NAME);
  while (const std::optional<QueuedText> entry = tts_queue_.pop()) {
    lines_.console(std::string("TTS worker got text in ") + WORKER_NAME + ": " + quoted_form(entry->text));
    if (too_old(*entry)) {
      queue_changed();
      continue;
    }
    speak_entry(*entry);
  }
  worker_running_ = false;
}

bool SpeechPipeline::too_old(const QueuedText& entry) {
  const std::chrono::milliseconds max_queue_age = current_parts()->max_queue_age;
  if (max_queue_age.count() <= 0) return false;
  const auto waited = clocks_.steady_now() - entry.queued;
  if (waited <= max_queue_age) return false;
  lines_.log("Dropped from the speech queue after waiting " + text_form(whole_seconds(waited)) +
                   " s: " + quoted_form(entry.text));
  return true;
}

void SpeechPipeline::speak_entry(const QueuedText& entry) {
  {
    const std::lock_guard lock(playing_mutex_);
    playing_ = entry;
    skip_requested_ = false;
  }
  queue_changed();
  speak_guarded(entry.text, true);
  {
    const std::lock_guard lock(playing_mutex_);
    playing_.reset();
  }
  queue_changed();
}

void SpeechPipeline::speak_queued(const std::string& text) {
  lines_.log("speak_queued called on " + current_thread_name() + ": " + quoted_form(text));
  tts_queue_.push(text);
  lines_.log("Queue size now: " + text_form(Json(tts_queue_.size())));
  queue_changed();
}

void SpeechPipeline::speak_async(const std::string& text) {
  std::string name;
  bool flood_begins = false;
  {
    const std::lock_guard lock(one_off_mutex_);
    if (one_off_running_ < MAX_ONE_OFF_VOICES) {
      ++one_off_running_;
      name = "TTSAsync-" + text_form(Json(++one_off_threads_started_));
    } else if (one_off_waiting_.size() < MAX_ONE_OFF_WAITING) {
      one_off_waiting_.push_back(text);
      return;
    } else {
      flood_begins = one_off_dropped_++ == 0;
    }
  }
  if (name.empty()) {
    // One line when a flood begins and one when it ends, however many it drops.
    if (flood_begins) {
      lines_.log("One-off speech dropped: " + text_form(Json(MAX_ONE_OFF_VOICES)) + " speaking and " +
                 text_form(Json(MAX_ONE_OFF_WAITING)) + " waiting already: " + quoted_form(text));
    }
    return;
  }
  try {
    start_named_thread(name, lines_.log, [this, text] {
      one_off_loop(text);
    }).detach();
  } catch (const std::exception& failure) {
    const std::lock_guard lock(one_off_mutex_);
    --one_off_running_;
    one_off_ended_.notify_all();
    lines_.console("Cannot start a speech thread for " + quoted_form(text) + ": " + text_form(failure));
  }
}

// A one-off thread speaks its text, then the texts waiting, and ends when none waits.
void SpeechPipeline::one_off_loop(std::string text) {
  for (;;) {
    speak(text);
    std::size_t dropped = 0;
    {
      const std::lock_guard lock(one_off_mutex_);
      if (one_off_waiting_.empty()) {
        --one_off_running_;
        one_off_ended_.notify_all();
        return;
      }
      text = std::move(one_off_waiting_.front());
      one_off_waiting_.pop_front();
      // A text can wait again: the flood, if there was one, is over.
      dropped = std::exchange(one_off_dropped_, 0);
    }
    if (dropped > 1) {
      lines_.log("One-off speech takes texts again after dropping " + text_form(Json(dropped)) + " while " +
                 text_form(Json(MAX_ONE_OFF_VOICES)) + " spoke and " + text_form(Json(MAX_ONE_OFF_WAITING)) +
                 " waited");
    }
  }
}

void SpeechPipeline::speak(const std::string& text) noexcept { speak_guarded(text, false); }

void SpeechPipeline::speak_guarded(const std::string& text, bool queued) noexcept {
  // Whatever happens to one text, the thread that speaks it goes on.
  try {
    speak_announcement(text, queued);
  } catch (const std::exception& failure) {
    lines_.console("Announcement abandoned: " + text_form(failure));
  } catch (...) {
    lines_.console("Announcement abandoned: unknown failure");
  }
}

// While a text is spoken, skip() reaches its announcement, and the view shows a one-off text.
class SpeechPipeline::PlayingAnnouncement {
 public:
  PlayingAnnouncement(SpeechPipeline& pipeline, SpeechAnnouncement& announcement, const std::string& text, bool queued)
      : pipeline_(pipeline), queued_(queued) {
    {
      const std::lock_guard lock(pipeline_.playing_mutex_);
      if (queued_) {
        pipeline_.playing_announcement_ = &announcement;
        if (pipeline_.skip_requested_) announcement.skip();
        return;
      }
      one_off_id_ = ++pipeline_.last_one_off_id_;
      pipeline_.one_offs_playing_.push_back({{one_off_id_, text, std::chrono::system_clock::now()}, &announcement});
    }
    pipeline_.queue_changed();
  }
  ~PlayingAnnouncement() {
    {
      const std::lock_guard lock(pipeline_.playing_mutex_);
      if (queued_) {
        pipeline_.playing_announcement_ = nullptr;
        return;
      }
      std::erase_if(pipeline_.one_offs_playing_,
                    [this](const PlayingOneOff& playing) { return playing.text.id == one_off_id_; });
    }
    pipeline_.queue_changed();
  }
  PlayingAnnouncement(const PlayingAnnouncement&) = delete;
  PlayingAnnouncement& operator=(const PlayingAnnouncement&) = delete;

 private:
  SpeechPipeline& pipeline_;
  const bool queued_;
  std::uint64_t one_off_id_ = 0;
};

void SpeechPipeline::speak_announcement(const std::string& text, bool queued) {
  lines_.log("speak() entered on thread " + current_thread_name() + ": " + quoted_form(text));
  // The parts of the start of the text speak all of it, even when the
  // settings change meanwhile.
  const std::shared_ptr<const SpeechParts> parts = current_parts();
  std::unique_lock one_voice(voice_mutex_, std::defer_lock);
  if (parts->one_voice_at_a_time) one_voice.lock();
  const std::filesystem::path path = new_announcement_path(announcement_directory(parts->directory));
  SpeechAnnouncement announcement(path, *parts->player, lines_.log);
  const PlayingAnnouncement playing(*this, announcement, text, queued);
  bool spoken = false;
  try {
    spoken = speak_with_voices(*parts, voice_text(text), announcement);
  } catch (const AnnouncementSkipped&) {
    // What was played of it counts as played.
    if (announcement.finish()) output_played(announcement);
    if (std::filesystem::exists(path)) previous_file_.rotate(path);
    return;
  }
  if (announcement.finish()) {
    output_played(announcement);
  } else {
    // A voice that ends without a sound leaves nothing to play.
    if (!spoken) return;
    lines_.log(path_text(path));
    if (!wait_for_file(path, parts->file_wait)) return;
  }
  previous_file_.rotate(path);
}

bool SpeechPipeline::speak_with_voices(const SpeechParts& parts, const std::string& text,
                                       SpeechAnnouncement& announcement) {
  if (!parts.fallback) return speak_with(*parts.engine, parts.voice, text, announcement);
  if (cooldown_.try_online()) {
    bool spoken = false;
    std::string failure;
    try {
      spoken = speak_with(*parts.engine, parts.voice, text, announcement, &failure);
    } catch (...) {
      cooldown_.online_untold();
      throw;
    }
    if (spoken) {
      cooldown_.online_spoke();
      return true;
    }
    cooldown_.online_failed(failure);
    // No announcement is lost when the chosen voice cannot be reached.
    announcement.next_voice();
  }
  return speak_with(*parts.fallback, parts.voice, text, announcement);
}

bool SpeechPipeline::speak_with(VoiceEngine& engine, const std::string& voice, const std::string& text,
                                SpeechAnnouncement& announcement, std::string* failure) {
  try {
    engine.speak_into(text, voice, announcement);
    return true;
  } catch (const AnnouncementSkipped&) {
    throw;
  } catch (const std::exception& error) {
    const std::string description = text_form(error);
    lines_.console("TTS generation failed: " + description);
    if (failure != nullptr) *failure = description;
  }
  return false;
}

std::string SpeechPipeline::voice_text(const std::string& text) {
  const std::string spoken(first_characters(text, MAX_SPOKEN_CHARACTERS));
  if (spoken.size() < text.size()) {
    lines_.log("Spoken text cut after " + text_form(Json(MAX_SPOKEN_CHARACTERS)) + " characters; " +
               text_form(Json(character_count(std::string_view(text).substr(spoken.size())))) +
               " characters are not spoken");
  }
  TextTransform transform;
  {
    const std::lock_guard lock(hooks_mutex_);
    transform = transform_;
  }
  if (!transform) return spoken;
  try {
    return transform(spoken);
  } catch (const std::exception& failure) {
    lines_.console("Pronunciations not applied: " + text_form(failure));
  }
  return spoken;
}

bool SpeechPipeline::wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds file_wait) {
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() - started > file_wait) {
      lines_.log("Timed out waiting for file: " + path_text(path));
      return false;
    }
    std::this_thread::sleep_for(FILE_POLL_INTERVAL);
  }
  return true;
}

void SpeechPipeline::pause() {
  tts_queue_.hold(true);
  lines_.log("Speech queue paused: the sentence playing ends, the next ones wait");
  queue_changed();
}

void SpeechPipeline::resume() {
  // The line comes before the worker can take the next text.
  lines_.log("Speech queue resumed");
  tts_queue_.hold(false);
  queue_changed();
}

void SpeechPipeline::skip() {
  {
    const std::lock_guard lock(playing_mutex_);
    // Each line before its sound stops.
    if (playing_) {
      lines_.log("Skipped: " + quoted_form(playing_->text));
      if (playing_announcement_) playing_announcement_->skip();
      else skip_requested_ = true;
    }
    for (const PlayingOneOff& one_off : one_offs_playing_) {
      lines_.log("Skipped: " + quoted_form(one_off.text.text));
      one_off.announcement->skip();
    }
    if (playing_ || !one_offs_playing_.empty()) return;
  }
  lines_.log("Nothing to skip: no queued sentence is playing");
}

bool SpeechPipeline::remove_pending(std::uint64_t id) {
  const std::optional<QueuedText> removed = tts_queue_.remove(id);
  if (!removed) {
    lines_.log("Not removed: sentence " + text_form(Json(id)) + " is no longer waiting");
    return false;
  }
  lines_.log("Removed from the speech queue: " + quoted_form(removed->text));
  queue_changed();
  return true;
}

std::vector<QueuedText> SpeechPipeline::clear_pending() {
  std::vector<QueuedText> removed = tts_queue_.clear();
  lines_.log("Speech queue cleared: " + sentence_count(removed.size()) + " removed");
  for (const QueuedText& entry : removed) lines_.log("Cleared from the speech queue: " + quoted_form(entry.text));
  queue_changed();
  return removed;
}

void SpeechPipeline::restore_pending(std::vector<QueuedText> entries) {
  if (entries.empty()) return;
  const std::size_t count = entries.size();
  tts_queue_.put_back(std::move(entries));
  lines_.log("Speech queue clear undone: " + sentence_count(count) + " back in the queue");
  queue_changed();
}

SpeechQueueView SpeechPipeline::queue_view() const {
  SpeechQueueView view;
  {
    const std::lock_guard lock(playing_mutex_);
    view.playing = playing_;
    for (const PlayingOneOff& one_off : one_offs_playing_) view.one_offs.push_back(one_off.text);
  }
  view.pending = tts_queue_.pending();
  view.paused = tts_queue_.held();
  return view;
}

void SpeechPipeline::set_queue_observer(std::function<void()> observer) {
  const std::lock_guard lock(hooks_mutex_);
  queue_observer_ = std::move(observer);
}

void SpeechPipeline::queue_changed() {
  std::function<void()> observer;
  {
    const std::lock_guard lock(hooks_mutex_);
    observer = queue_observer_;
  }
  if (observer) observer();
}

void SpeechPipeline::set_output_observer(OutputObserver observer) {
  const std::lock_guard lock(hooks_mutex_);
  output_observer_ = std::move(observer);
}

void SpeechPipeline::output_played(const SpeechAnnouncement& announcement) {
  OutputObserver observer;
  {
    const std::lock_guard lock(hooks_mutex_);
    if (announcement.playback_failure() == output_failure_) return;
    output_failure_ = announcement.playback_failure();
    observer = output_observer_;
  }
  if (observer) observer(announcement.playback_failure());
}

VoiceState SpeechPipeline::voice_state() const { return cooldown_.state(); }

void SpeechPipeline::set_voice_observer(VoiceCooldown::Observer observer) { cooldown_.set_observer(std::move(observer)); }

void SpeechPipeline::set_text_transform(TextTransform transform) {
  const std::lock_guard lock(hooks_mutex_);
  transform_ = std::move(transform);
}

}  // namespace tamsel
