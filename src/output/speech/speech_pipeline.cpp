/*
 * Joins the queue worker and the one-off speakers over one shared AnnouncementSpeaker, each given
 * a callback that reaches queue_changed(), and forwards most calls to one of the three. The queue
 * observer is copied under its own mutex and called outside it, so worker and one-off threads can
 * report changes while the operator replaces it.
 */
#include "output/speech/speech_pipeline.h"

namespace tamsel {

SpeechPipeline::SpeechPipeline(SpeechParts parts, Clocks clocks)
    : speaker_(std::move(parts), clocks),
      worker_(speaker_, [this] { queue_changed(); }, clocks),
      one_offs_(speaker_, [this] { queue_changed(); }, clocks) {
  // The parts were moved into speaker_, so the age limit is read back from it.
  worker_.set_max_age(speaker_.parts()->max_queue_age);
}

void SpeechPipeline::use_parts(SpeechParts parts) {
  // Read before the move empties `parts`, and applied only after use_parts returns, so a call that
  // throws changes neither.
  const std::chrono::milliseconds max_queue_age = parts.max_queue_age;
  speaker_.use_parts(std::move(parts));
  worker_.set_max_age(max_queue_age);
}

void SpeechPipeline::start_tts_worker() { worker_.start(); }

void SpeechPipeline::speak_queued(const std::string& text) { worker_.push(text); }

void SpeechPipeline::speak_async(const std::string& text) { one_offs_.speak_beside(text); }

void SpeechPipeline::speak(const std::string& text) noexcept { one_offs_.speak_here(text); }

void SpeechPipeline::pause() { worker_.pause(); }

void SpeechPipeline::resume() { worker_.resume(); }

void SpeechPipeline::skip() {
  // Both are called, with no short-circuit, so one skip stops the queued text and the one-off
  // texts alike.
  const bool queued = worker_.skip();
  const bool beside = one_offs_.skip();
  if (!queued && !beside) speaker_.lines().log("Nothing to skip: no queued sentence is playing");
}

bool SpeechPipeline::remove_pending(std::uint64_t id) { return worker_.remove_pending(id); }

std::vector<QueuedText> SpeechPipeline::clear_pending() { return worker_.clear_pending(); }

void SpeechPipeline::restore_pending(std::vector<QueuedText> entries) { worker_.restore_pending(std::move(entries)); }

SpeechQueueView SpeechPipeline::queue_view() const {
  SpeechQueueView view;
  worker_.show_in(view);
  one_offs_.show_in(view);
  return view;
}

void SpeechPipeline::set_queue_observer(std::function<void()> observer) {
  const std::lock_guard lock(observer_mutex_);
  queue_observer_ = std::move(observer);
}

void SpeechPipeline::queue_changed() {
  std::function<void()> observer;
  {
    const std::lock_guard lock(observer_mutex_);
    // Copied so the call below runs unlocked: the observer may read queue_view() or be replaced
    // while it runs.
    observer = queue_observer_;
  }
  if (observer) observer();
}

VoiceState SpeechPipeline::voice_state() const { return speaker_.voice_state(); }

void SpeechPipeline::set_voice_observer(VoiceCooldown::Observer observer) {
  speaker_.set_voice_observer(std::move(observer));
}

void SpeechPipeline::set_output_observer(OutputObserver observer) { speaker_.set_output_observer(std::move(observer)); }

void SpeechPipeline::set_text_transform(TextTransform transform) { speaker_.set_text_transform(std::move(transform)); }

}  // namespace tamsel
