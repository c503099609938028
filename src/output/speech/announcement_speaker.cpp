/*
 * Runs each announcement through a voice engine into a SpeechAnnouncement, which feeds the player
 * and a file, using the parts that were current when the text began. speak wraps
 * speak_announcement so that no exception escapes. speak_announcement trims and transforms the
 * text, chooses the voice through VoiceCooldown in speak_with_voices, then reports playback
 * changes and hands the file to PreviousFile. The parts sit behind a shared_ptr that is swapped
 * under parts_mutex_, so use_parts never disturbs a text already being spoken. The transform, the
 * output observer and the last failure share hooks_mutex_ and are copied out before they are
 * called.
 */
#include "output/speech/announcement_speaker.h"

#include <stdexcept>
#include <thread>

#include "core/application_logger.h"
#include "core/console.h"
#include "core/path_text.h"
#include "core/platform_thread_name.h"
#include "core/render.h"
#include "core/text.h"
#include "output/speech/speech_announcement.h"

namespace tamsel {

namespace {

// A file_wait of 2000 ms thus checks for the file about 40 times.
constexpr auto FILE_POLL_INTERVAL = std::chrono::milliseconds(50);

std::filesystem::path announcement_directory(const std::filesystem::path& chosen) {
  // Decided again for each announcement, since the parts can change between them.
  return chosen.empty() ? std::filesystem::temp_directory_path() : chosen;
}

std::shared_ptr<const SpeechParts> checked_parts(SpeechParts parts) {
  // Checked before anything is stored, so both the constructor and use_parts throw without
  // changing any state.
  if (!parts.engine || !parts.player) throw std::invalid_argument("a speech pipeline needs a voice engine and a player");
  return std::make_shared<const SpeechParts>(std::move(parts));
}

const std::string& shown_voice(const std::string& description, const SpeechParts& parts) {
  // Returns a reference to one of its arguments, so it is valid only while both arguments live.
  return description.empty() ? parts.voice : description;
}

// While a text is spoken, its watch knows its announcement.
class WatchedAnnouncement {
 public:
  // began() runs on construction and ended() on destruction, so ended() runs on every exit from
  // speak_announcement, exceptions and skips included.
  WatchedAnnouncement(AnnouncementWatch& watch, SpeechAnnouncement& announcement) : watch_(watch) {
    watch_.began(announcement);
  }
  ~WatchedAnnouncement() { watch_.ended(); }
  WatchedAnnouncement(const WatchedAnnouncement&) = delete;
  WatchedAnnouncement& operator=(const WatchedAnnouncement&) = delete;

 private:
  AnnouncementWatch& watch_;
};

}  // namespace

SpeechLines program_speech_lines() {
  return {[](const std::string& message) { log_message(message); },
          [](const std::string& text) { console_line(text); }};
}

// Members initialise in declaration order: lines_ copies parts.lines before parts is moved away,
// and cooldown_ reads parts_ only after parts_ is set.
AnnouncementSpeaker::AnnouncementSpeaker(SpeechParts parts, Clocks clocks)
    : lines_(parts.lines),
      clocks_(std::move(clocks)),
      parts_(checked_parts(std::move(parts))),
      previous_file_(lines_.log),
      cooldown_(parts_->online_retry, lines_.log, clocks_) {}

void AnnouncementSpeaker::use_parts(SpeechParts parts) {
  std::shared_ptr<const SpeechParts> next = checked_parts(std::move(parts));
  // The cool-down learns the new retry period before the swap, and outside parts_mutex_.
  cooldown_.set_retry_after(next->online_retry);
  const std::lock_guard lock(parts_mutex_);
  parts_ = std::move(next);
}

std::shared_ptr<const SpeechParts> AnnouncementSpeaker::parts() const {
  const std::lock_guard lock(parts_mutex_);
  // The shared copy keeps these parts alive for as long as the caller holds it, even after a swap.
  return parts_;
}

void AnnouncementSpeaker::speak(const std::string& text, AnnouncementWatch& watch) noexcept {
  // Whatever happens to one text, the thread that speaks it goes on.
  try {
    speak_announcement(text, watch);
  } catch (const std::exception& failure) {
    lines_.console("Announcement abandoned: " + text_form(failure));
  } catch (...) {
    lines_.console("Announcement abandoned: unknown failure");
  }
}

void AnnouncementSpeaker::speak_announcement(const std::string& text, AnnouncementWatch& watch) {
  lines_.log("speak() entered on thread " + current_thread_name() + ": " + quoted_form(text));
  // The parts of the start of the text speak all of it, even when the
  // settings change meanwhile.
  const std::shared_ptr<const SpeechParts> parts = this->parts();
  // Deferred, and locked only when the parts ask for one voice at a time; once locked, it is held
  // through rendering, the file wait and the rotation.
  std::unique_lock one_voice(voice_mutex_, std::defer_lock);
  if (parts->one_voice_at_a_time) one_voice.lock();
  const std::filesystem::path path = new_announcement_path(announcement_directory(parts->directory));
  SpeechAnnouncement announcement(path, *parts->player, lines_.log);
  // Declared after the announcement, so it is destroyed first and ended() runs while the
  // announcement still exists.
  const WatchedAnnouncement watched(watch, announcement);
  bool spoken = false;
  try {
    spoken = speak_with_voices(*parts, voice_text(text), announcement, watch);
  } catch (const AnnouncementSkipped&) {
    // What was played of it counts as played.
    if (announcement.finish()) output_played(announcement);
    // A skip may come before any file was written, so rotation happens only if the file exists.
    if (std::filesystem::exists(path)) previous_file_.rotate(path);
    return;
  }
  // finish() true means sound was played and needs no file; otherwise the file written by the
  // voice is awaited.
  if (announcement.finish()) {
    output_played(announcement);
  } else {
    // A voice that ends without a sound leaves nothing to play.
    if (!spoken) return;
    lines_.log(path_text(path));
    // If the file never appears, nothing is rotated and the previous file stays.
    if (!wait_for_file(path, parts->file_wait)) return;
  }
  previous_file_.rotate(path);
}

bool AnnouncementSpeaker::speak_with_voices(const SpeechParts& parts, const std::string& text,
                                            SpeechAnnouncement& announcement, AnnouncementWatch& watch) {
  // Without a fallback the cool-down is not consulted, and a failure simply returns false.
  if (!parts.fallback) {
    watch.spoken_by(shown_voice(parts.engine_voice, parts));
    return speak_with(*parts.engine, parts.voice, text, announcement);
  }
  // During the retry period this is false, and the fallback speaks straight away.
  if (cooldown_.try_online()) {
    watch.spoken_by(shown_voice(parts.engine_voice, parts));
    bool spoken = false;
    std::string failure;
    try {
      spoken = speak_with(*parts.engine, parts.voice, text, announcement, &failure);
    } catch (...) {
      // Any exception, a skip included, goes to online_untold rather than online_spoke or
      // online_failed, then propagates.
      cooldown_.online_untold();
      throw;
    }
    if (spoken) {
      cooldown_.online_spoke();
      return true;
    }
    cooldown_.online_failed(failure);
    // No announcement is lost when the chosen voice cannot be reached.
    announcement.next_voice();
  }
  watch.spoken_by(shown_voice(parts.fallback_voice, parts));
  // The fallback gets the same voice name, and its failure leaves the cool-down unchanged.
  return speak_with(*parts.fallback, parts.voice, text, announcement);
}

bool AnnouncementSpeaker::speak_with(VoiceEngine& engine, const std::string& voice, const std::string& text,
                                     SpeechAnnouncement& announcement, std::string* failure) {
  try {
    engine.speak_into(text, voice, announcement);
    return true;
  } catch (const AnnouncementSkipped&) {
    // Rethrown so that a skip reaches speak_announcement's handler; every other std::exception
    // becomes a false return.
    throw;
  } catch (const std::exception& error) {
    const std::string description = text_form(error);
    lines_.console("TTS generation failed: " + description);
    if (failure != nullptr) *failure = description;
  }
  return false;
}

std::string AnnouncementSpeaker::voice_text(const std::string& text) {
  // The cut counts characters, not bytes: a text of 620 characters keeps 500 and logs that 120 are
  // not spoken.
  const std::string spoken(first_characters(text, MAX_SPOKEN_CHARACTERS));
  if (spoken.size() < text.size()) {
    lines_.log("Spoken text cut after " + text_form(Json(MAX_SPOKEN_CHARACTERS)) + " characters; " +
               text_form(Json(character_count(std::string_view(text).substr(spoken.size())))) +
               " characters are not spoken");
  }
  TextTransform transform;
  {
    const std::lock_guard lock(hooks_mutex_);
    // Copied under the lock and called outside it, so a slow transform does not block
    // set_text_transform.
    transform = transform_;
  }
  if (!transform) return spoken;
  try {
    return transform(spoken);
  } catch (const std::exception& failure) {
    // A failing transform costs only the pronunciations: the cut text is still spoken.
    lines_.console("Pronunciations not applied: " + text_form(failure));
  }
  return spoken;
}

bool AnnouncementSpeaker::wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds file_wait) {
  const auto started = std::chrono::steady_clock::now();
  while (!std::filesystem::exists(path)) {
    // The existence check comes first, so a file that appears just before the wait runs out is
    // still found.
    if (std::chrono::steady_clock::now() - started > file_wait) {
      lines_.log("Timed out waiting for file: " + path_text(path));
      return false;
    }
    std::this_thread::sleep_for(FILE_POLL_INTERVAL);
  }
  return true;
}

void AnnouncementSpeaker::set_output_observer(OutputObserver observer) {
  const std::lock_guard lock(hooks_mutex_);
  output_observer_ = std::move(observer);
}

void AnnouncementSpeaker::output_played(const SpeechAnnouncement& announcement) {
  OutputObserver observer;
  {
    const std::lock_guard lock(hooks_mutex_);
    // Only changes reach the observer. The stored failure starts empty, so a first playback that
    // succeeds reports nothing, and the same failure repeated is reported once.
    if (announcement.playback_failure() == output_failure_) return;
    output_failure_ = announcement.playback_failure();
    observer = output_observer_;
  }
  // Called with the hooks lock released, so the observer may call back into the speaker's setters.
  if (observer) observer(announcement.playback_failure());
}

VoiceState AnnouncementSpeaker::voice_state() const { return cooldown_.state(); }

void AnnouncementSpeaker::set_voice_observer(VoiceCooldown::Observer observer) {
  cooldown_.set_observer(std::move(observer));
}

void AnnouncementSpeaker::set_text_transform(TextTransform transform) {
  const std::lock_guard lock(hooks_mutex_);
  transform_ = std::move(transform);
}

}  // namespace tamsel
