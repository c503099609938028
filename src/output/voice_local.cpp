/*
 * Offline voice: espeak-ng synthesises into a vector of samples in synchronous mode under a
 * process-wide mutex, and the samples are then encoded to MP3 and written out. The synthesizer
 * starts lazily on first use, and its nonzero sample rate doubles as the started flag.
 */
#include "output/voice_local.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/render.h"
#include "output/voice_mp3_encoder.h"
#include "output/voice_mp3_file.h"
#include "output/voice_ssml.h"

namespace tamsel {

namespace {

// espeak-ng is one synthesizer per process: one text at a time.
std::mutex espeak_mutex;
int espeak_sample_rate = 0;

// Synthesis callback that appends each block to the vector passed as user data to espeak_Synth;
// returning 0 lets synthesis continue.
int collect_samples(short* samples, int count, espeak_EVENT* events) {
  auto* collected = static_cast<std::vector<short>*>(events->user_data);
  if (samples != nullptr && count > 0) collected->insert(collected->end(), samples, samples + count);
  return 0;
}

// Called with espeak_mutex held.
void start_espeak() {
  if (espeak_sample_rate > 0) return;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) throw std::runtime_error("espeak-ng cannot start (its voice data may be missing)");
  espeak_SetSynthCallback(collect_samples);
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

std::vector<short> synthesise(const std::string& text, const std::string& voice) {
  std::vector<short> samples;
  start_espeak();
  choose_voice(voice);
  // The length counts the terminating null byte.
  if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples) != EE_OK)
    throw std::runtime_error("espeak-ng cannot speak the text");
  espeak_Synchronize();
  return samples;
}

}  // namespace

std::string espeak_voice_name(const std::string& voice) {
  std::string name = voice_locale(voice);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

void LocalVoiceEngine::render(const std::string& text, const std::string& voice,
                              const std::filesystem::path& mp3_path) {
  std::vector<short> samples;
  int rate = 0;
  {
    // Only synthesis holds the lock; encoding and writing run outside it, so another text can be
    // synthesised meanwhile.
    const std::lock_guard lock(espeak_mutex);
    samples = synthesise(text, voice);
    rate = espeak_sample_rate;
  }
  write_mp3_file(mp3_path, encode_mp3(samples, rate));
}

}  // namespace tamsel
