#pragma once
// The keyed cloud speech service: one HTTPS POST of SSML per text, the MP3
// audio in the reply, handed over as it arrives. The key goes into its
// request header and nowhere else.
#include "output/speech/voice_engine.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

// The service's address for the settings: the endpoint when set, otherwise
// CLOUD_ENDPOINT for the region. Throws when there is no region or it is not
// a plain region name (letters and digits), so the key cannot be sent to a
// host that a region text makes up.
std::string cloud_endpoint(const CloudVoiceSettings& settings);

// The request body: the escaped text spoken by `voice`.
std::string cloud_ssml(const std::string& text, const std::string& voice);

class CloudVoiceEngine : public VoiceEngine {
 public:
  explicit CloudVoiceEngine(CloudVoiceSettings settings) : settings_(std::move(settings)) {}

  void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) override;

 private:
  CloudVoiceSettings settings_;
};

}  // namespace tamsel
