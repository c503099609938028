/*
 * Holds the program's single SpeechPipeline behind a mutex-guarded pointer: configure_speech
 * installs it once, and program_speech hands it out but throws until it is installed. The four
 * free functions forward to that pipeline, so configure_speech must run before any of them.
 */
#include "output/speech_program.h"

#include <mutex>
#include <stdexcept>

#include "output/voice_selection.h"

namespace tamsel {

namespace {

std::mutex program_mutex;
// Never destroyed: its threads end with the program.
SpeechPipeline* program_pipeline = nullptr;

}  // namespace

bool configure_speech(std::unique_ptr<SpeechPipeline> pipeline) {
  const std::lock_guard lock(program_mutex);
  // A second call returns false, and the pipeline passed in is destroyed when the parameter goes
  // out of scope.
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
