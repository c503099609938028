/*
 * Adapts the speech pipeline's queue to the console's queue controls. state copies the pipeline's
 * queue view into a SpeechQueueState, and the pause, resume, skip and remove commands pass
 * straight through to the pipeline. clear keeps what it took out in cleared_, so that a later
 * restore can put back any chosen subset of it. restore empties cleared_, so only the most recent
 * clear can be undone.
 */
#include "app/pipeline_queue_controls.h"

#include <algorithm>
#include <utility>

#include "output/speech/speech_pipeline.h"

namespace tamsel {

namespace {

QueuedSentence queued_sentence(const QueuedText& text) { return {text.id, text.text, text.queued_at}; }

}  // namespace

SpeechQueueState PipelineQueueControls::state() const {
  const SpeechQueueView view = pipeline_.queue_view();
  SpeechQueueState shown;
  if (view.playing) {
    shown.playing = queued_sentence(*view.playing);
    // The voice and its start time are copied only when the voice report is for the sentence now
    // playing; otherwise those fields stay unset.
    if (view.playing_voice && view.playing_voice->id == view.playing->id) {
      shown.playing->voice = view.playing_voice->voice;
      shown.playing->started = view.playing_voice->started;
    }
  }
  for (const QueuedText& text : view.pending) shown.pending.push_back(queued_sentence(text));
  shown.paused = view.paused;
  for (const SpokenText& text : view.one_offs) shown.one_offs.push_back({text.id, text.text, text.started, text.voice});
  return shown;
}

void PipelineQueueControls::pause() { pipeline_.pause(); }
void PipelineQueueControls::resume() { pipeline_.resume(); }
void PipelineQueueControls::skip() { pipeline_.skip(); }
void PipelineQueueControls::remove(std::uint64_t id) { pipeline_.remove_pending(id); }
std::vector<QueuedSentence> PipelineQueueControls::clear() {
  // This overwrites what an earlier clear kept, so texts from that earlier clear can no longer be
  // restored.
  cleared_ = pipeline_.clear_pending();
  std::vector<QueuedSentence> dropped;
  for (const QueuedText& text : cleared_) dropped.push_back(queued_sentence(text));
  return dropped;
}

void PipelineQueueControls::restore(const std::vector<QueuedSentence>& sentences) {
  std::vector<QueuedText> back;
  // Cleared order is kept, and ids that were not cleared are ignored: with cleared ids 4, 5, 6 and
  // sentences 6 and 4, the pipeline gets back 4 and then 6.
  for (QueuedText& text : cleared_) {
    if (std::ranges::any_of(sentences, [&](const QueuedSentence& sentence) { return sentence.id == text.id; })) {
      back.push_back(std::move(text));
    }
  }
  cleared_.clear();
  pipeline_.restore_pending(std::move(back));
}
void PipelineQueueControls::on_change(std::function<void()> changed) {
  pipeline_.set_queue_observer(std::move(changed));
}

}  // namespace tamsel
