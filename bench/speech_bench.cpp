// How soon an announcement is heard, measured in one run:
// - local voice: speak_queued until the first sample is handed to the
//   output, beside espeak-ng's samples handed straight to out123 for the
//   same text;
// - neural voice, against the fake read-aloud service sending its audio in
//   8 chunks 50 ms apart: speak_queued until the first sample is handed to
//   the output, beside speak_queued until the service sent its first chunk.
// Prints the medians and `ratio first_audio_local: ...`, `ratio
// first_audio_neural: ...`. The output is out123's WAV writer unless an
// out123 module (and device) is named: `speech_bench pulse`.
#include <espeak-ng/speak_lib.h>
#include <mpg123.h>
#include <out123.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <vector>

#include "output/speech/audio_player.h"
#include "output/speech/sound_files.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/speech_uuid.h"
#include "output/speech/voice_local.h"
#include "output/speech/voice_neural.h"
#include "peers/fake_read_aloud_server.h"
#include "support/temp_work_dir.h"
#include "support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 7;
constexpr int NEURAL_CHUNKS = 8;
constexpr auto NEURAL_CHUNK_INTERVAL = std::chrono::milliseconds(50);
const std::string SENTENCE =
    "In the next pass, here at Lake Kolbreck, will be Jane Doe, in the Open Women division, from Florida, "
    "on her third pass, at fifty eight kilometers per hour, with eleven and a quarter off.";

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Marks the moments the pipeline hands its first sample over and ends a playback.
class Moments {
 public:
  void first_sample() { mark(first_sample_); }
  void played() { mark(played_); }

  // Waits for the next playback to end; returns when its first sample went out.
  Clock::time_point wait_for_playback() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return played_.has_value(); });
    const Clock::time_point first = first_sample_.value_or(*played_);
    first_sample_.reset();
    played_.reset();
    return first;
  }

 private:
  void mark(std::optional<Clock::time_point>& moment) {
    {
      const std::lock_guard lock(mutex_);
      if (!moment) moment = Clock::now();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Clock::time_point> first_sample_;
  std::optional<Clock::time_point> played_;
};

class MarkingPlayer : public tamsel::AudioPlayer {
 public:
  MarkingPlayer(Moments& moments, const tamsel::AudioOutput& output)
      : moments_(moments), player_(output, [&moments] { moments.first_sample(); }) {}

  void play(tamsel::SoundStream& sound) override {
    try {
      player_.play(sound);
    } catch (...) {
      moments_.played();
      throw;
    }
    moments_.played();
  }

 private:
  Moments& moments_;
  tamsel::Out123Player player_;
};

tamsel::SpeechParts bench_parts(std::unique_ptr<tamsel::VoiceEngine> engine, Moments& moments,
                                const tamsel::AudioOutput& output, const std::filesystem::path& folder) {
  tamsel::SpeechParts parts;
  parts.engine = std::move(engine);
  parts.player = std::make_unique<MarkingPlayer>(moments, output);
  parts.directory = folder;
  parts.lines = {[](const std::string&) {}, [](const std::string&) {}};
  return parts;
}

// espeak-ng's samples handed straight to out123, which opens with the first ones.
struct StraightPlayback {
  const tamsel::AudioOutput* output;
  int rate;
  out123_handle* handle = nullptr;
  std::optional<Clock::time_point> first;
};

int play_straight(short* samples, int count, espeak_EVENT* events) {
  auto* playback = static_cast<StraightPlayback*>(events->user_data);
  if (samples == nullptr || count <= 0) return 0;
  if (playback->handle == nullptr) {
    playback->handle = out123_new();
    out123_param_int(playback->handle, OUT123_FLAGS, OUT123_QUIET);
    const char* device = playback->output->device.empty() ? nullptr : playback->output->device.c_str();
    out123_open(playback->handle, playback->output->module.c_str(), device);
    out123_start(playback->handle, playback->rate, 1, MPG123_ENC_SIGNED_16);
  }
  if (!playback->first) playback->first = Clock::now();
  out123_play(playback->handle, samples, static_cast<std::size_t>(count) * sizeof(short));
  return 0;
}

// Call after the local voice has spoken once: espeak-ng is started then.
double straight_milliseconds(const tamsel::AudioOutput& output) {
  static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  StraightPlayback playback{&output, rate, nullptr, std::nullopt};
  const auto start = Clock::now();
  espeak_SetSynthCallback(play_straight);
  espeak_SetVoiceByName(tamsel::espeak_voice_name(tamsel::DEFAULT_VOICE).c_str());
  espeak_Synth(SENTENCE.c_str(), SENTENCE.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &playback);
  const double elapsed = milliseconds(playback.first.value_or(Clock::now()) - start);
  if (playback.handle != nullptr) {
    out123_drain(playback.handle);
    out123_del(playback.handle);
  }
  return elapsed;
}

double queued_to_first_sample(tamsel::SpeechPipeline& pipeline, Moments& moments, Clock::time_point& start) {
  start = Clock::now();
  pipeline.speak_queued(SENTENCE);
  return milliseconds(moments.wait_for_playback() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const tamsel::testing::TempWorkDir folder;
  tamsel::AudioOutput output{"wav", (folder.path() / "played.wav").string()};
  if (argc > 1) output = {argv[1], argc > 2 ? argv[2] : ""};
  Moments moments;
  Clock::time_point start;

  std::vector<double> local, straight;
  {
    tamsel::SpeechPipeline pipeline(
        bench_parts(std::make_unique<tamsel::LocalVoiceEngine>(), moments, output, folder.path()));
    pipeline.start_tts_worker();
    // espeak-ng's first utterance in a process is not like the later ones.
    queued_to_first_sample(pipeline, moments, start);
    for (int round = 0; round < ROUNDS; ++round) {
      local.push_back(queued_to_first_sample(pipeline, moments, start));
      straight.push_back(straight_milliseconds(output));
    }
  }

  std::vector<double> neural, first_chunk;
  {
    const auto certificates = tamsel::testing::make_test_certificates(folder.path(), "bench");
    const auto mp3 = folder.path() / "sentence.mp3";
    tamsel::testing::render_mp3_file(tamsel::LocalVoiceEngine(), SENTENCE, tamsel::DEFAULT_VOICE, mp3);
    const std::string audio = tamsel::testing::read_file(mp3);
    tamsel::testing::FakeReadAloudServer server(certificates, audio, tamsel::testing::ReadAloudBehaviour::serve,
                                                {NEURAL_CHUNKS, NEURAL_CHUNK_INTERVAL});
    tamsel::NeuralVoiceSettings settings;
    settings.endpoint = server.endpoint();
    settings.limits.ca_file = certificates.ca_file.string();
    tamsel::SpeechPipeline pipeline(
        bench_parts(std::make_unique<tamsel::NeuralVoiceEngine>(settings), moments, output, folder.path()));
    pipeline.start_tts_worker();
    queued_to_first_sample(pipeline, moments, start);
    for (int round = 0; round < ROUNDS; ++round) {
      neural.push_back(queued_to_first_sample(pipeline, moments, start));
      const auto sent = server.audio_sent();
      first_chunk.push_back(milliseconds((sent.empty() ? start : sent.front()) - start));
    }
  }

  std::cout << std::fixed << std::setprecision(1) << "speech_bench: 30-word sentence into out123 module "
            << output.module << ", median of " << ROUNDS << " rounds\n"
            << "local voice, speak_queued to first sample handed to the output: " << median(local) << " ms\n"
            << "espeak-ng straight into out123, to the first sample: " << median(straight) << " ms\n"
            << "neural voice (" << NEURAL_CHUNKS << " chunks " << NEURAL_CHUNK_INTERVAL.count()
            << " ms apart), speak_queued to first sample handed to the output: " << median(neural) << " ms\n"
            << "speak_queued to the service's first chunk sent: " << median(first_chunk) << " ms\n"
            << std::setprecision(3) << "ratio first_audio_local: " << median(local) / median(straight) << "\n"
            << "ratio first_audio_neural: " << median(neural) / median(first_chunk) << "\n";
}
