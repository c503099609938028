#pragma once
// The optional "speech" object of the settings file: which voice engine
// speaks, which one takes over when it fails, where the sound goes, and the
// constants of the online services. The cloud key comes from the environment
// and is never logged, printed or written anywhere.
#include <chrono>
#include <filesystem>
#include <string>

#include "core/program_settings.h"
#include "output/speech/audio_output.h"
#include "output/speech/voice_engine.h"

namespace tamsel {

inline constexpr const char* SPEECH_KEY_VARIABLE = "TAMSEL_SPEECH_KEY";

inline constexpr const char* NEURAL_ENDPOINT =
    "wss://speech.platform.bing.com/consumer/speech/synthesize/readaloud/edge/v1";
inline constexpr const char* NEURAL_TRUSTED_CLIENT_TOKEN = "6A5AA1D4EAFF4E9FB37E23D68491D6F4";
inline constexpr const char* NEURAL_CHROMIUM_VERSION = "143.0.3650.75";
inline constexpr const char* NEURAL_ORIGIN = "chrome-extension://jdiccldimpdaibmpdkjnbmckianbfold";
// {region} is replaced by the cloud region.
inline constexpr const char* CLOUD_ENDPOINT = "https://{region}.tts.speech.microsoft.com/cognitiveservices/v1";
inline constexpr const char* MP3_OUTPUT_FORMAT = "audio-24khz-48kbitrate-mono-mp3";

// How an online engine reaches its service; each wait is bounded.
struct OnlineLimits {
  // Trusted besides the system's certificates; empty: those alone.
  std::filesystem::path ca_file;
  // Bounds name look-up, connection and the TLS and WebSocket handshakes.
  std::chrono::milliseconds connect_timeout{5000};
  // Bounds everything after that: the request and the whole reply.
  std::chrono::milliseconds reply_timeout{10000};
};

struct NeuralVoiceSettings {
  std::string endpoint = NEURAL_ENDPOINT;
  std::string trusted_client_token = NEURAL_TRUSTED_CLIENT_TOKEN;
  std::string chromium_version = NEURAL_CHROMIUM_VERSION;
  std::string origin = NEURAL_ORIGIN;
  OnlineLimits limits;
};

struct CloudVoiceSettings {
  std::string region;
  // Empty: CLOUD_ENDPOINT for the region.
  std::string endpoint;
  std::string key;
  OnlineLimits limits;
};

// The engines by the names the settings give them.
inline constexpr const char* NEURAL_ENGINE = "neural";
inline constexpr const char* CLOUD_ENGINE = "cloud";
inline constexpr const char* LOCAL_ENGINE = "local";
inline constexpr const char* VOICE_ENGINE_NAMES[] = {NEURAL_ENGINE, CLOUD_ENGINE, LOCAL_ENGINE};

struct SpeechSettings {
  std::string engine = NEURAL_ENGINE;
  // Why the engine named in the settings is not the one used (a misspelt
  // name); empty when it is.
  std::string engine_problem{};
  std::string voice = DEFAULT_VOICE;
  // Empty: no fallback.
  std::string fallback = LOCAL_ENGINE;
  AudioOutput output;
  // After the chosen voice fails, the fallback speaks alone this long.
  std::chrono::seconds online_retry{60};
  // Queued texts whose turn comes later than this are dropped; 0 keeps all.
  std::chrono::seconds max_queue_age{0};
  // One-off texts wait for the queued one playing instead of speaking over it.
  bool one_voice_at_a_time = false;
  NeuralVoiceSettings neural;
  CloudVoiceSettings cloud;
};

// Reads the "speech" section (defaults where missing;
// unknown engine names, bad time-outs and negative durations are reported
// on the console and replaced by the defaults) and the key from
// TAMSEL_SPEECH_KEY. Without a usable settings file the engine is the
// local one.
SpeechSettings read_speech_settings(const ProgramSettings& program_settings);

}  // namespace tamsel
