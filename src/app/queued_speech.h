/*
 * Adapts the speech pipeline to the announcer's SpeechSink port, so each text goes into its queue.
 */
#pragma once
#include <string>

#include "announcer/announcer_ports.h"

namespace tamsel {

class SpeechPipeline;

// The program's speech queue.
class QueuedSpeech final : public SpeechSink {
 public:
  explicit QueuedSpeech(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  void speak_queued(const std::string& text) override;

 private:
  // A reference, not owned: the pipeline must outlive this object.
  SpeechPipeline& pipeline_;
};

}  // namespace tamsel
