#pragma once
// The free read-aloud neural voices: a WebSocket over TLS per piece of text,
// with the service's constants taken from the settings.
#include "output/voice_engine.h"
#include "output/voice_settings.h"

namespace tamsel {

class NeuralVoiceEngine : public VoiceEngine {
 public:
  explicit NeuralVoiceEngine(NeuralVoiceSettings settings) : settings_(std::move(settings)) {}

  // Fails with "the read-aloud service refused the connection (HTTP {n})",
  // "cannot reach the read-aloud service: ...", "the read-aloud service timed
  // out: ..." or "no audio received from the read-aloud service".
  void render(const std::string& text, const std::string& voice, const std::filesystem::path& mp3_path) override;

 private:
  void add_piece_audio(const std::string& voice, const std::string& piece, std::string& audio) const;

  NeuralVoiceSettings settings_;
};

}  // namespace tamsel
