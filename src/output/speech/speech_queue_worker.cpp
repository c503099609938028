/*
 * Speaks queued texts one after another on a single named thread and applies the operator's
 * controls to them. worker_loop pops from tts_queue_, drops texts past the age limit and hands the
 * rest to speak_entry, which records the text in playing_ and speaks it with a Playing watch.
 * Playing links the running announcement into the worker under playing_mutex_ for skip() and
 * show_in(). Each change ends with changed_(), called with no lock held.
 */
#include "output/speech/speech_queue_worker.h"

#include "core/named_thread.h"
#include "core/platform_thread_name.h"
#include "core/render.h"
#include "core/text.h"
#include "output/speech/speech_announcement.h"

namespace tamsel {

namespace {

constexpr const char* WORKER_NAME = "TTSWorker";

Json whole_seconds(std::chrono::steady_clock::duration duration) {
  return Json(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// "1 waiting sentence", "3 waiting sentences".
std::string sentence_count(std::size_t count) {
  return text_form(Json(count)) + (count == 1 ? " waiting sentence" : " waiting sentences");
}

}  // namespace

// The queued text's announcement while it is spoken: skip() reaches it, and
// the view shows its voice.
class SpeechQueueWorker::Playing final : public AnnouncementWatch {
 public:
  explicit Playing(SpeechQueueWorker& worker) : worker_(worker) {}

  // A skip() that came before the announcement existed only set skip_requested_, and it takes
  // effect here; playing_voice_ starts with an empty voice until spoken_by names one.
  void began(SpeechAnnouncement& announcement) override {
    const std::lock_guard lock(worker_.playing_mutex_);
    worker_.playing_announcement_ = &announcement;
    if (worker_.playing_) worker_.playing_voice_ = SpokenText{worker_.playing_->id, worker_.playing_->text, "",
                                                              worker_.clocks_.wall_now()};
    if (worker_.skip_requested_) announcement.skip();
  }
  void spoken_by(const std::string& voice) override {
    {
      const std::lock_guard lock(worker_.playing_mutex_);
      if (worker_.playing_voice_) worker_.playing_voice_->voice = voice;
    }
    // Outside the lock, because the observer may read the view, and show_in takes playing_mutex_
    // again.
    worker_.changed_();
  }
  // After this, a skip() while playing_ is still set finds no announcement and only sets
  // skip_requested_.
  void ended() override {
    const std::lock_guard lock(worker_.playing_mutex_);
    worker_.playing_announcement_ = nullptr;
    worker_.playing_voice_.reset();
  }

 private:
  SpeechQueueWorker& worker_;
};

SpeechQueueWorker::SpeechQueueWorker(AnnouncementSpeaker& speaker, std::function<void()> changed, Clocks clocks)
    : speaker_(speaker), lines_(speaker.lines()), clocks_(std::move(clocks)), changed_(std::move(changed)),
      tts_queue_(clocks_) {}

SpeechQueueWorker::~SpeechQueueWorker() {
  // Closing first wakes a worker waiting in pop(), so the join returns once the text being spoken
  // ends.
  tts_queue_.close();
  const std::lock_guard lock(worker_mutex_);
  if (tts_thread_.joinable()) tts_thread_.join();
}

void SpeechQueueWorker::start() {
  const std::lock_guard lock(worker_mutex_);
  if (worker_running_) {
    lines_.console("TTS worker already running");
    return;
  }
  // The last worker has ended: its thread only needs collecting.
  if (tts_thread_.joinable()) tts_thread_.join();
  try {
    // Set before the thread exists so a second start() sees it at once; reset if starting throws.
    worker_running_ = true;
    tts_thread_ = start_named_thread(WORKER_NAME, lines_.log, [this] { worker_loop(); });
    lines_.console("Started TTS worker");
  } catch (const std::exception& failure) {
    worker_running_ = false;
    lines_.console("Cannot start the TTS worker: " + text_form(failure));
  }
}

void SpeechQueueWorker::worker_loop() {
  lines_.console(std::string("TTS worker started in thread ") + WORKER_NAME);
  while (const std::optional<QueuedText> entry = tts_queue_.pop()) {
    lines_.console(std::string("TTS worker got text in ") + WORKER_NAME + ": " + quoted_form(entry->text));
    if (too_old(*entry)) {
      // A dropped text still changes the view, since it left the pending list.
      changed_();
      continue;
    }
    speak_entry(*entry);
  }
  worker_running_ = false;
}

void SpeechQueueWorker::set_max_age(std::chrono::milliseconds max_age) { max_age_ = max_age; }

bool SpeechQueueWorker::too_old(const QueuedText& entry) {
  // One atomic load, so a set_max_age from another thread cannot give the two checks below
  // different limits.
  const std::chrono::milliseconds max_age = max_age_;
  // Example: with a limit of 30000 ms, a text queued 31 s ago is dropped; a zero or negative limit
  // keeps every text.
  if (max_age.count() <= 0) return false;
  const auto waited = clocks_.steady_now() - entry.queued;
  if (waited <= max_age) return false;
  lines_.log("Dropped from the speech queue after waiting " + text_form(whole_seconds(waited)) +
             " s: " + quoted_form(entry.text));
  return true;
}

void SpeechQueueWorker::speak_entry(const QueuedText& entry) {
  {
    const std::lock_guard lock(playing_mutex_);
    playing_ = entry;
    // A skip left over from the previous text must not stop this one.
    skip_requested_ = false;
  }
  changed_();
  Playing playing(*this);
  speaker_.speak(entry.text, playing);
  {
    const std::lock_guard lock(playing_mutex_);
    playing_.reset();
  }
  changed_();
}

void SpeechQueueWorker::push(const std::string& text) {
  lines_.log("speak_queued called on " + current_thread_name() + ": " + quoted_form(text));
  tts_queue_.push(text);
  lines_.log("Queue size now: " + text_form(Json(tts_queue_.size())));
  changed_();
}

void SpeechQueueWorker::pause() {
  tts_queue_.hold(true);
  lines_.log("Speech queue paused: the sentence playing ends, the next ones wait");
  changed_();
}

void SpeechQueueWorker::resume() {
  // The line comes before the worker can take the next text.
  lines_.log("Speech queue resumed");
  tts_queue_.hold(false);
  changed_();
}

bool SpeechQueueWorker::skip() {
  const std::lock_guard lock(playing_mutex_);
  if (!playing_) return false;
  // The line before its sound stops.
  lines_.log("Skipped: " + quoted_form(playing_->text));
  // With a text chosen but its announcement not begun, the request is kept for Playing::began.
  if (playing_announcement_) playing_announcement_->skip();
  else skip_requested_ = true;
  return true;
}

bool SpeechQueueWorker::remove_pending(std::uint64_t id) {
  const std::optional<QueuedText> removed = tts_queue_.remove(id);
  // The worker may have taken the text already, or it was removed or cleared before.
  if (!removed) {
    lines_.log("Not removed: sentence " + text_form(Json(id)) + " is no longer waiting");
    return false;
  }
  lines_.log("Removed from the speech queue: " + quoted_form(removed->text));
  changed_();
  return true;
}

std::vector<QueuedText> SpeechQueueWorker::clear_pending() {
  std::vector<QueuedText> removed = tts_queue_.clear();
  lines_.log("Speech queue cleared: " + sentence_count(removed.size()) + " removed");
  // One line with the count, then one per text, so the log holds each text an undo would bring
  // back.
  for (const QueuedText& entry : removed) lines_.log("Cleared from the speech queue: " + quoted_form(entry.text));
  changed_();
  return removed;
}

void SpeechQueueWorker::restore_pending(std::vector<QueuedText> entries) {
  if (entries.empty()) return;
  const std::size_t count = entries.size();
  tts_queue_.put_back(std::move(entries));
  lines_.log("Speech queue clear undone: " + sentence_count(count) + " back in the queue");
  changed_();
}

void SpeechQueueWorker::show_in(SpeechQueueView& view) const {
  {
    const std::lock_guard lock(playing_mutex_);
    // Copies with the text cut, leaving the worker's own playing_ whole; both fields are read
    // under one lock so they describe the same text.
    if (playing_) view.playing = QueuedText{playing_->id, cut_for_display(playing_->text), playing_->queued_at, playing_->queued};
    view.playing_voice = playing_voice_;
    if (view.playing_voice) view.playing_voice->text = cut_for_display(view.playing_voice->text);
  }
  view.pending = tts_queue_.pending_for_display();
  view.paused = tts_queue_.held();
}

}  // namespace tamsel
