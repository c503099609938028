#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "app/speech_queue_controls.h"
#include "output/speech/speech_text_queue.h"

namespace tamsel {

class SpeechPipeline;

// The console's queue controls over the speech pipeline.
class PipelineQueueControls final : public SpeechQueueControls {
 public:
  explicit PipelineQueueControls(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  SpeechQueueState state() const override;
  void pause() override;
  void resume() override;
  void skip() override;
  void remove(std::uint64_t id) override;
  std::vector<QueuedSentence> clear() override;
  void restore(const std::vector<QueuedSentence>& sentences) override;
  void on_change(std::function<void()> changed) override;

 private:
  SpeechPipeline& pipeline_;
  // What the last clear took out, as the pipeline keeps it (window thread).
  std::vector<QueuedText> cleared_;
};

}  // namespace tamsel
