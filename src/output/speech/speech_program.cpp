/*
 * Turns the speech settings into the parts a pipeline runs with: the main and fallback engines
 * chosen by name, the player, and the console's description of each engine's voice.
 */
#include "output/speech/speech_program.h"

#include <stdexcept>

#include "core/render.h"
#include "output/speech/voice_cloud.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_neural.h"

namespace tamsel {

namespace {

// How the console names what an engine speaks with: "neural voice
// en-US-AriaNeural"; the local voice speaks with espeak-ng's own.
std::string voice_description(const std::string& engine, const std::string& voice) {
  // No engine named means nothing to describe, matching the empty name for which make_voice_engine
  // returns nullptr.
  if (engine.empty()) return "";
  if (engine == LOCAL_ENGINE) return "local voice";
  return engine + " voice " + voice;
}

}  // namespace

std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings) {
  if (name.empty()) return nullptr;
  if (name == NEURAL_ENGINE) return std::make_unique<NeuralVoiceEngine>(settings.neural);
  if (name == CLOUD_ENGINE) return std::make_unique<CloudVoiceEngine>(settings.cloud);
  if (name == LOCAL_ENGINE) return std::make_unique<LocalVoiceEngine>();
  // A name that matches no engine is a settings error, not an absent engine.
  throw std::invalid_argument("no voice engine is called " + quoted_form(name));
}

SpeechParts speech_parts(const SpeechSettings& settings) {
  SpeechParts parts;
  // Both go through make_voice_engine, so an empty fallback name leaves parts.fallback null, and
  // an unknown name throws before the player is made.
  parts.engine = make_voice_engine(settings.engine, settings);
  parts.fallback = make_voice_engine(settings.fallback, settings);
  parts.player = std::make_unique<Out123Player>(settings.output);
  parts.voice = settings.voice;
  parts.engine_voice = voice_description(settings.engine, settings.voice);
  parts.fallback_voice = voice_description(settings.fallback, settings.voice);
  parts.online_retry = settings.online_retry;
  parts.max_queue_age = settings.max_queue_age;
  parts.one_voice_at_a_time = settings.one_voice_at_a_time;
  return parts;
}

}  // namespace tamsel
