#pragma once
// The free read-aloud neural voices: a WebSocket over TLS per piece of text,
// with the service's constants taken from the settings. The service sends
// its MP3 in frames while it synthesises.
#include "output/speech/voice_engine.h"
#include "output/speech/voice_settings.h"

namespace tamsel {

class NeuralVoiceEngine : public VoiceEngine {
 public:
  explicit NeuralVoiceEngine(NeuralVoiceSettings settings) : settings_(std::move(settings)) {}

  // Hands each audio frame over as it arrives. Fails with "the read-aloud
  // service refused the connection (HTTP {n})", "cannot reach the read-aloud
  // service: ...", "the read-aloud service timed out: ...", "the read-aloud
  // service broke off: ..." or "no audio received from the read-aloud service".
  void speak_into(const std::string& text, const std::string& voice, SoundSink& sound) override;

 private:
  // Adds the piece's audio bytes to `received`.
  void speak_piece(const std::string& voice, const std::string& piece, SoundSink& sound, std::size_t& received) const;

  NeuralVoiceSettings settings_;
};

}  // namespace tamsel
