// A 30-word sentence through the speech pipeline with the local voice, into
// out123's WAV writer: the time from speak_queued until the first sample is
// handed to the output, beside the same synthesis, MP3 encoding and decoding
// of the first samples done directly. Prints the medians and
// `ratio overhead: <queued-to-first-sample over synthesis+encode+decode>`.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <vector>

#include "output/audio_mp3_decoder.h"
#include "output/audio_player.h"
#include "output/speech_pipeline.h"
#include "output/speech_uuid.h"
#include "output/voice_local.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 7;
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
  MarkingPlayer(Moments& moments, const std::filesystem::path& wav)
      : moments_(moments), player_({"wav", wav.string()}, [&moments] { moments.first_sample(); }) {}

  void play(const std::filesystem::path& mp3_path) override {
    player_.play(mp3_path);
    moments_.played();
  }

 private:
  Moments& moments_;
  tamsel::Out123Player player_;
};

// Synthesis, encoding and decoding up to the first samples, without the pipeline.
double direct_milliseconds(const std::filesystem::path& mp3) {
  const auto start = Clock::now();
  tamsel::LocalVoiceEngine().render(SENTENCE, tamsel::DEFAULT_VOICE, mp3);
  tamsel::Mp3Decoder decoder(mp3);
  while (const auto block = decoder.next())
    if (!block->empty()) break;
  return milliseconds(Clock::now() - start);
}

double full_decode_milliseconds(const std::filesystem::path& mp3) {
  const auto start = Clock::now();
  tamsel::decoded_seconds(mp3);
  return milliseconds(Clock::now() - start);
}

}  // namespace

int main() {
  const auto folder = std::filesystem::temp_directory_path() / ("tamsel-speech-bench-" + tamsel::uuid4_hex());
  std::filesystem::create_directories(folder);
  Moments moments;
  std::vector<double> queued, direct, decode;
  {
    tamsel::SpeechParts parts;
    parts.engine = std::make_unique<tamsel::LocalVoiceEngine>();
    parts.player = std::make_unique<MarkingPlayer>(moments, folder / "played.wav");
    parts.directory = folder;
    parts.lines = {[](const std::string&) {}, [](const std::string&) {}};
    tamsel::SpeechPipeline pipeline(std::move(parts));
    pipeline.start_tts_worker();
    // espeak-ng's first utterance in a process is not like the later ones.
    direct_milliseconds(folder / "direct.mp3");
    for (int round = 0; round < ROUNDS; ++round) {
      const auto start = Clock::now();
      pipeline.speak_queued(SENTENCE);
      queued.push_back(milliseconds(moments.wait_for_playback() - start));
      direct.push_back(direct_milliseconds(folder / "direct.mp3"));
      decode.push_back(full_decode_milliseconds(folder / "direct.mp3"));
    }
  }
  std::filesystem::remove_all(folder);
  std::cout << std::fixed << std::setprecision(1) << "speech_bench: 30-word sentence, local voice, median of " << ROUNDS
            << " rounds\n"
            << "speak_queued to first sample handed to the output: " << median(queued) << " ms\n"
            << "synthesis + encode + decode to the first sample alone: " << median(direct) << " ms\n"
            << "decode of the whole file alone: " << median(decode) << " ms\n"
            << std::setprecision(3) << "ratio overhead: " << median(queued) / median(direct) << "\n";
}
