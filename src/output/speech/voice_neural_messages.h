#pragma once
// The read-aloud neural voices' messages: the upgrade target with its
// token, the two text messages a client sends, and the frames it receives.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamsel {

// The service's longest SSML content per connection, in bytes.
inline constexpr std::size_t NEURAL_MAX_TEXT_BYTES = 4096;

// The Sec-MS-GEC token for a Unix time: the SHA-256, in upper-case hex, of
// the 100 ns ticks since 1601 (rounded down to five minutes) followed by the
// trusted client token.
std::string sec_ms_gec(std::int64_t unix_seconds, std::string_view trusted_client_token);

// The upgrade request's target: the endpoint's path with its query.
std::string neural_target(std::string_view path, std::string_view trusted_client_token, std::string_view connection_id,
                          std::string_view gec, std::string_view chromium_version);

// The browser that the service expects to talk to, from its full version.
std::string neural_user_agent(std::string_view chromium_version);

// "en-US-AriaNeural" in the service's long form:
// "Microsoft Server Speech Text to Speech Voice (en-US, AriaNeural)".
std::string neural_voice_name(std::string_view voice);

// "Mon Jan 01 2024 00:00:00 GMT+0000 (Coordinated Universal Time)".
std::string neural_timestamp(std::chrono::system_clock::time_point time);

// The first message: audio format and metadata options.
std::string neural_config_message(std::string_view timestamp);

// The second message: the SSML of one piece of escaped text.
std::string neural_ssml_message(std::string_view request_id, std::string_view timestamp, std::string_view voice,
                                std::string_view escaped_text);

enum class NeuralFrameKind { ignored, audio, turn_end };

struct NeuralFrame {
  NeuralFrameKind kind = NeuralFrameKind::ignored;
  std::string_view audio;  // the MP3 bytes of an audio frame (a view into the frame)
};

// A text frame "Header:Value\r\n...\r\n\r\nbody"; throws on a path the
// service does not send.
NeuralFrame read_text_frame(std::string_view frame);

// A binary frame: 2 bytes of header length (big-endian), the headers, the
// MP3 bytes. Throws when it is not an audio frame.
NeuralFrame read_binary_frame(std::string_view frame);

}  // namespace tamsel
