#pragma once
// What the online voices' tests share: fresh test certificates, an MP3 made
// by the local voice for the fakes to serve, and the failure description of
// one render.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "output/speech/speech_uuid.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_settings.h"
#include "sound_files.h"
#include "support/event_wait.h"
#include "support/temp_work_dir.h"
#include "support/test_certificates.h"

namespace tamsel::testing {

inline const std::string& mp3_fixture() {
  static const std::string mp3 = [] {
    const auto path = std::filesystem::temp_directory_path() / ("tamsel-fixture-" + uuid4_hex() + ".mp3");
    render_mp3_file(LocalVoiceEngine(), "Boat is in the course", DEFAULT_VOICE, path);
    std::string bytes = read_file(path);
    std::filesystem::remove(path);
    return bytes;
  }();
  return mp3;
}

// Limits for a fake on loopback trusted through `ca_file`; short replies for
// fakes that hang.
inline OnlineLimits loopback_limits(const std::filesystem::path& ca_file, int reply_ms = EVENT_WAIT_LIMIT_MS) {
  OnlineLimits limits;
  limits.ca_file = ca_file;
  limits.connect_timeout = EVENT_WAIT_LIMIT;
  limits.reply_timeout = std::chrono::milliseconds(reply_ms);
  return limits;
}

// The description that a render failed with, or "" when it succeeded.
inline std::string failure_of(const std::function<void()>& render) {
  try {
    render();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "";
}

// "{port}" in `text` replaced by the port.
inline std::string with_port(std::string text, unsigned short port) {
  const std::string placeholder = "{port}";
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), std::to_string(port));
  return text;
}

class OnlineVoiceTest : public ::testing::Test {
 protected:
  TempWorkDir dir_;
  // The fakes serve these; the clients trust ca_file_ alone.
  TestCertificates certificates_ = make_test_certificates(dir_.path(), "voice");
  std::filesystem::path ca_file_ = certificates_.ca_file;
  std::filesystem::path mp3_path_ = dir_.path() / "out.mp3";
};

}  // namespace tamsel::testing
