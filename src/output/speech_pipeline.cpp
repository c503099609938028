/*
 * Speaks texts through voice engines along two paths: queued texts go through tts_queue_ to one
 * worker thread, and each one-off text gets a detached thread of its own. Both paths go through
 * speak_guarded, speak_announcement, speak_with_voices and speak_with, where an engine renders
 * into a SpeechAnnouncement file that previous_file_ then rotates. playing_mutex_ guards the entry
 * being spoken, its announcement and a pending skip, which the worker shares with skip() and
 * queue_view(). hooks_mutex_ guards the observer and the text transform; both are copied out and
 * called unlocked. cooldown_ decides whether the chosen engine is tried or the fallback speaks
 * alone.
 */
#include "output/speech_pipeline.h"

#include "core/application_logger.h"
#include "core/console.h"
#include "core/platform_thread_name.h"
#include "core/render.h"
#include "output/speech_announcement.h"

#include <stdexcept>

namespace tamsel {

namespace {

constexpr const char* WORKER_NAME = "TTSWorker";
// wait_for_file checks this often, so the default 2000 ms wait is about 40 checks.
constexpr auto FILE_POLL_INTERVAL = std::chrono::milliseconds(50);

std::filesystem::path announcement_directory(const std::filesystem::path& chosen) {
  return chosen.empty() ? std::filesystem::temp_directory_path() : chosen;
}

// duration_cast truncates, so a wait of 61.9 s is logged as 61.
Json whole_seconds(std::chrono::steady_clock::duration duration) {
  return Json(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

SpeechLines program_speech_lines() {
  return {[](const std::string& message) { log_message(message); },
          [](const std::string& text) { console_line(text); }};
}

SpeechPipeline::SpeechPipeline(SpeechParts parts)
    : parts_(std::move(parts)), previous_file_(parts_.lines.log), cooldown_(parts_.online_retry, parts_.lines.log) {
  // The fallback is not checked because it may be empty.
  if (!parts_.engine || !parts_.player) throw std::invalid_argument("a speech pipeline needs a voice engine and a player");
}

SpeechPipeline::~SpeechPipeline() {
  // Closing the queue ends the worker's pop loop. The join comes next, and the wait for one-off
  // threads matters because those detached threads still use this object.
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
    // This is set before the thread exists: if it were set afterwards, a worker that ended at once
    // could clear it first and leave a stale true.
    worker_running_ = true;
    tts_thread_ = std::thread([this] { worker_loop(); });
    parts_.lines.console("Started TTS worker");
  } catch (const std::exception& failure) {
    // Thread creation failed, so no worker will ever clear the flag; clearing it here lets a later
    // call try again.
    worker_running_ = false;
    parts_.lines.console("Cannot start the TTS worker: " + text_form(failure));
  }
}

void SpeechPipeline::worker_loop() {
  set_current_thread_name(WORKER_NAME);
  parts_.lines.console(std::string("TTS worker started in thread ") + WORKER_NAME);
  // An empty pop result ends the loop, and then worker_running_ is cleared so start_tts_worker can
  // start a fresh worker.
  while (const std::optional<QueuedText> entry = tts_queue_.pop()) {
    parts_.lines.console(std::string("TTS worker got text in ") + WORKER_NAME + ": " + quoted_form(entry->text));
    if (too_old(*entry)) {
      // A dropped text has left the queue, so observers still hear of it.
      queue_changed();
      continue;
    }
    speak_entry(*entry);
  }
  worker_running_ = false;
}

bool SpeechPipeline::too_old(const QueuedText& entry) {
  // With max_queue_age at 30 s, a text queued 45 s ago is dropped and logged as waiting 45 s. A
  // zero or negative limit keeps every text.
  if (parts_.max_queue_age.count() <= 0) return false;
  const auto waited = std::chrono::steady_clock::now() - entry.queued;
  if (waited <= parts_.max_queue_age) return false;
  parts_.lines.log("Dropped from the speech queue after waiting " + text_form(whole_seconds(waited)) +
                   " s: " + quoted_form(entry.text));
  return true;
}

void SpeechPipeline::speak_entry(const QueuedText& entry) {
  {
    const std::lock_guard lock(playing_mutex_);
    playing_ = entry;
    // This clears a skip left over from an earlier entry before the new one starts.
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
  parts_.lines.log("speak_queued called on " + current_thread_name() + ": " + quoted_form(text));
  tts_queue_.push(text);
  parts_.lines.log("Queue size now: " + text_form(Json(tts_queue_.size())));
  queue_changed();
}

void SpeechPipeline::speak_async(const std::string& text) {
  const std::string name = "TTSAsync-" + text_form(Json(++one_off_count_));
  {
    const std::lock_guard lock(one_off_mutex_);
    // The count rises before the thread exists so the destructor's wait cannot miss it, and it
    // falls again if std::thread throws.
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

// Passing false means skip() never reaches a one-off text.
void SpeechPipeline::speak(const std::string& text) noexcept { speak_guarded(text, false); }

void SpeechPipeline::speak_guarded(const std::string& text, bool queued) noexcept {
  // Whatever happens to one text, the thread that speaks it goes on.
  try {
    speak_announcement(text, queued);
  } catch (const std::exception& failure) {
    parts_.lines.console("Announcement abandoned: " + text_form(failure));
  } catch (...) {
    parts_.lines.console("Announcement abandoned: unknown failure");
  }
}

// While a queued text is spoken, skip() reaches its announcement.
class SpeechPipeline::PlayingAnnouncement {
 public:
  // Registers the announcement only for queued texts. It applies a skip that arrived after
  // speak_entry set playing_ but before the announcement existed.
  PlayingAnnouncement(SpeechPipeline& pipeline, SpeechAnnouncement& announcement, bool queued)
      : pipeline_(queued ? &pipeline : nullptr) {
    if (!pipeline_) return;
    const std::lock_guard lock(pipeline_->playing_mutex_);
    pipeline_->playing_announcement_ = &announcement;
    if (pipeline_->skip_requested_) announcement.skip();
  }
  // Clearing the pointer before the announcement is destroyed keeps skip() from touching a dead
  // object; playing is declared after the announcement, so it is destroyed first.
  ~PlayingAnnouncement() {
    if (!pipeline_) return;
    const std::lock_guard lock(pipeline_->playing_mutex_);
    pipeline_->playing_announcement_ = nullptr;
  }
  PlayingAnnouncement(const PlayingAnnouncement&) = delete;
  PlayingAnnouncement& operator=(const PlayingAnnouncement&) = delete;

 private:
  SpeechPipeline* pipeline_;
};

void SpeechPipeline::speak_announcement(const std::string& text, bool queued) {
  parts_.lines.log("speak() entered on thread " + current_thread_name() + ": " + quoted_form(text));
  std::unique_lock one_voice(voice_mutex_, std::defer_lock);
  // The lock is held for the whole announcement, so a one-off text waits for the queued one
  // playing, and the other way round.
  if (parts_.one_voice_at_a_time) one_voice.lock();
  const std::filesystem::path path = new_announcement_path(announcement_directory(parts_.directory));
  SpeechAnnouncement announcement(path, *parts_.player, parts_.lines.log);
  const PlayingAnnouncement playing(*this, announcement, queued);
  bool spoken = false;
  try {
    spoken = speak_with_voices(voice_text(text), announcement);
  } catch (const AnnouncementSkipped&) {
    // What was played of it counts as played.
    announcement.finish();
    // A skip before any sound was written can leave no file, so rotation is guarded.
    if (std::filesystem::exists(path)) previous_file_.rotate(path);
    return;
  }
  // When finish() returns false and a voice did speak, the file is awaited for up to file_wait
  // before it is rotated.
  if (!announcement.finish()) {
    // A voice that ends without a sound leaves nothing to play.
    if (!spoken) return;
    parts_.lines.log(path.string());
    if (!wait_for_file(path)) return;
  }
  previous_file_.rotate(path);
}

bool SpeechPipeline::speak_with_voices(const std::string& text, SpeechAnnouncement& announcement) {
  if (!parts_.fallback) return speak_with(*parts_.engine, text, announcement);
  // When cooldown_ declines the chosen engine, the fallback speaks alone without trying it.
  if (cooldown_.try_online()) {
    bool spoken = false;
    try {
      spoken = speak_with(*parts_.engine, text, announcement);
    } catch (...) {
      // Anything escaping speak_with, such as AnnouncementSkipped, is reported as online_untold,
      // neither success nor failure, then passed on.
      cooldown_.online_untold();
      throw;
    }
    if (spoken) {
      cooldown_.online_spoke();
      return true;
    }
    cooldown_.online_failed();
    // No announcement is lost when the chosen voice cannot be reached.
    announcement.next_voice();
  }
  return speak_with(*parts_.fallback, text, announcement);
}

// Returns true only if speak_into returned. A skip is rethrown so the whole announcement ends, and
// any other std::exception is logged and turns into false.
bool SpeechPipeline::speak_with(VoiceEngine& engine, const std::string& text, SpeechAnnouncement& announcement) {
  try {
    engine.speak_into(text, parts_.voice, announcement);
    return true;
  } catch (const AnnouncementSkipped&) {
    throw;
  } catch (const std::exception& failure) {
    parts_.lines.console("TTS generation failed: " + text_form(failure));
  }
  return false;
}

std::string SpeechPipeline::voice_text(const std::string& text) {
  TextTransform transform;
  {
    const std::lock_guard lock(hooks_mutex_);
    // The transform is copied so it runs unlocked; a slow transform then does not block
    // set_text_transform. A throwing transform leaves the original text.
    transform = transform_;
  }
  if (!transform) return text;
  try {
    return transform(text);
  } catch (const std::exception& failure) {
    parts_.lines.console("Pronunciations not applied: " + text_form(failure));
  }
  return text;
}

bool SpeechPipeline::wait_for_file(const std::filesystem::path& path) {
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(path)) {
    // Time is measured from the first check on the steady clock, so changes to the wall clock do
    // not shorten or lengthen the wait.
    if (std::chrono::steady_clock::now() - started > parts_.file_wait) {
      parts_.lines.log("Timed out waiting for file: " + path.string());
      return false;
    }
    std::this_thread::sleep_for(FILE_POLL_INTERVAL);
  }
  return true;
}

void SpeechPipeline::pause() {
  // Holding the queue stops further pops; the text being spoken is not interrupted.
  tts_queue_.hold(true);
  parts_.lines.log("Speech queue paused: the sentence playing ends, the next ones wait");
  queue_changed();
}

void SpeechPipeline::resume() {
  tts_queue_.hold(false);
  parts_.lines.log("Speech queue resumed");
  queue_changed();
}

void SpeechPipeline::skip() {
  {
    const std::lock_guard lock(playing_mutex_);
    if (playing_) {
      parts_.lines.log("Skipped: " + quoted_form(playing_->text));
      // Once the announcement is registered it is stopped directly; before that, the flag is left
      // for PlayingAnnouncement to apply.
      if (playing_announcement_) playing_announcement_->skip();
      else skip_requested_ = true;
      return;
    }
  }
  // One-off speech is never skipped: only queued texts set playing_.
  parts_.lines.log("Nothing to skip: no queued sentence is playing");
}

bool SpeechPipeline::remove_pending(std::uint64_t id) {
  const std::optional<QueuedText> removed = tts_queue_.remove(id);
  if (!removed) {
    parts_.lines.log("Not removed: sentence " + text_form(Json(id)) + " is no longer waiting");
    return false;
  }
  parts_.lines.log("Removed from the speech queue: " + quoted_form(removed->text));
  queue_changed();
  return true;
}

void SpeechPipeline::clear_pending() {
  // clear() returns the removed entries; only their count is logged.
  const std::size_t removed = tts_queue_.clear().size();
  parts_.lines.log("Speech queue cleared: " + text_form(Json(removed)) + " waiting sentences removed");
  queue_changed();
}

SpeechQueueView SpeechPipeline::queue_view() const {
  SpeechQueueView view;
  {
    const std::lock_guard lock(playing_mutex_);
    // The pending texts and the paused state are read from the queue after this lock is released,
    // so the view is not one atomic snapshot.
    view.playing = playing_;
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
  // Calling the observer unlocked lets it call set_queue_observer or set_text_transform without
  // deadlocking on hooks_mutex_.
  if (observer) observer();
}

VoiceState SpeechPipeline::voice_state() const { return cooldown_.state(); }

void SpeechPipeline::set_voice_observer(VoiceCooldown::Observer observer) { cooldown_.set_observer(std::move(observer)); }

void SpeechPipeline::set_text_transform(TextTransform transform) {
  const std::lock_guard lock(hooks_mutex_);
  transform_ = std::move(transform);
}

}  // namespace tamsel
