/*
 * Maps the settings' engine names to VoiceEngine objects and collects them, with the output player
 * and the queueing options, into the parts a SpeechPipeline is made from.
 */
#include "output/voice_selection.h"

#include <stdexcept>

#include "core/render.h"
#include "output/voice_cloud.h"
#include "output/voice_local.h"
#include "output/voice_neural.h"

namespace tamsel {

std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings) {
  // An empty name yields no engine rather than an error; an unknown name throws.
  if (name.empty()) return nullptr;
  if (name == "neural") return std::make_unique<NeuralVoiceEngine>(settings.neural);
  if (name == "cloud") return std::make_unique<CloudVoiceEngine>(settings.cloud);
  if (name == "local") return std::make_unique<LocalVoiceEngine>();
  throw std::invalid_argument("no voice engine is called " + quoted_form(name));
}

SpeechParts speech_parts(const SpeechSettings& settings) {
  SpeechParts parts;
  parts.engine = make_voice_engine(settings.engine, settings);
  parts.fallback = make_voice_engine(settings.fallback, settings);
  // The player is made only after both engines, so a bad engine name throws before the player is
  // constructed.
  parts.player = std::make_unique<Out123Player>(settings.output);
  parts.voice = settings.voice;
  parts.online_retry = settings.online_retry;
  parts.max_queue_age = settings.max_queue_age;
  parts.one_voice_at_a_time = settings.one_voice_at_a_time;
  return parts;
}

}  // namespace tamsel
