#include "output/speech/speech_program.h"

#include <mutex>
#include <stdexcept>

#include "core/render.h"
#include "output/speech/voice_cloud.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_neural.h"

namespace tamsel {

namespace {

std::mutex program_mutex;
// Never destroyed: its threads end with the program.
SpeechPipeline* program_pipeline = nullptr;

}  // namespace

std::unique_ptr<VoiceEngine> make_voice_engine(const std::string& name, const SpeechSettings& settings) {
  if (name.empty()) return nullptr;
  if (name == NEURAL_ENGINE) return std::make_unique<NeuralVoiceEngine>(settings.neural);
  if (name == CLOUD_ENGINE) return std::make_unique<CloudVoiceEngine>(settings.cloud);
  if (name == LOCAL_ENGINE) return std::make_unique<LocalVoiceEngine>();
  throw std::invalid_argument("no voice engine is called " + quoted_form(name));
}

SpeechParts speech_parts(const SpeechSettings& settings) {
  SpeechParts parts;
  parts.engine = make_voice_engine(settings.engine, settings);
  parts.fallback = make_voice_engine(settings.fallback, settings);
  parts.player = std::make_unique<Out123Player>(settings.output);
  parts.voice = settings.voice;
  parts.online_retry = settings.online_retry;
  parts.max_queue_age = settings.max_queue_age;
  parts.one_voice_at_a_time = settings.one_voice_at_a_time;
  return parts;
}

bool configure_speech(std::unique_ptr<SpeechPipeline> pipeline) {
  const std::lock_guard lock(program_mutex);
  if (program_pipeline) return false;
  program_pipeline = pipeline.release();
  return true;
}

bool configure_speech(const SpeechSettings& settings) {
  return configure_speech(std::make_unique<SpeechPipeline>(speech_parts(settings)));
}

SpeechPipeline& program_speech() {
  const std::lock_guard lock(program_mutex);
  if (!program_pipeline) throw std::logic_error("the speech pipeline is used before configure_speech");
  return *program_pipeline;
}

void start_tts_worker() { program_speech().start_tts_worker(); }
void speak_queued(const std::string& text) { program_speech().speak_queued(text); }
void speak_async(const std::string& text) { program_speech().speak_async(text); }
void speak(const std::string& text) { program_speech().speak(text); }

}  // namespace tamsel
