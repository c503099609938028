#include "output/speech/voice_local.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <stdexcept>
#include <exception>

#include "core/render.h"
#include "output/speech/voice_ssml.h"
#include "core/platform_program_file.h"

namespace tamsel {

namespace {

// espeak-ng is one synthesizer per process: one text at a time.
std::mutex espeak_mutex;
int espeak_sample_rate = 0;

// What one synthesis hands its samples to; the callback runs inside espeak_Synth.
struct Synthesis {
  SoundSink& sound;
  int rate;
  std::exception_ptr failure;
};

int hand_over_samples(short* samples, int count, espeak_EVENT* events) {
  auto* synthesis = static_cast<Synthesis*>(events->user_data);
  if (samples == nullptr || count <= 0) return 0;
  // Nothing may unwind through espeak-ng: the failure waits until it returns.
  try {
    synthesis->sound.samples(std::span<const short>(samples, static_cast<std::size_t>(count)), synthesis->rate);
    return 0;
  } catch (...) {
    synthesis->failure = std::current_exception();
    return 1;  // stops the synthesis
  }
}

// Called with espeak_mutex held.
void start_espeak() {
  if (espeak_sample_rate > 0) return;
  // An installation that bundles the voice data keeps it beside the program
  // ("espeak-ng-data"); espeak-ng wants the folder that holds it, in the
  // narrow form that its C library opens files with.
  std::string data_folder;
  if (const std::optional<std::filesystem::path> data = bundled_folder("espeak-ng-data")) {
    data_folder = narrow_path_for_c_library(data->parent_path());
  }
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, data_folder.empty() ? nullptr : data_folder.c_str(),
                                     espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) throw std::runtime_error("espeak-ng cannot start (its voice data may be missing)");
  espeak_sample_rate = rate;
}

void choose_voice(const std::string& voice) {
  const std::string name = espeak_voice_name(voice);
  if (espeak_SetVoiceByName(name.c_str()) == EE_OK) return;
  // "en-us" missing: the language alone.
  const std::string language = name.substr(0, name.find('-'));
  if (espeak_SetVoiceByName(language.c_str()) != EE_OK)
    throw std::runtime_error("espeak-ng has no voice " + quoted_form(name));
}

}  // namespace

std::string espeak_voice_name(const std::string& voice) {
  std::string name = voice_locale(voice);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

void LocalVoiceEngine::speak_into(const std::string& text, const std::string& voice, SoundSink& sound) {
  const std::lock_guard lock(espeak_mutex);
  start_espeak();
  // Set each time: the callback is one for the whole process.
  espeak_SetSynthCallback(hand_over_samples);
  choose_voice(voice);
  Synthesis synthesis{sound, espeak_sample_rate, nullptr};
  const espeak_ERROR result =
      espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &synthesis);
  if (synthesis.failure) std::rethrow_exception(synthesis.failure);
  if (result != EE_OK) throw std::runtime_error("espeak-ng cannot speak the text");
}

}  // namespace tamsel
