/*
 * Speaks one-off texts beside the main announcements on detached threads. speak_beside starts a
 * thread while fewer than MAX_VOICES are running, queues up to MAX_WAITING texts beyond that, and
 * counts any further texts as dropped. Each thread speaks its own text, then takes waiting texts
 * until none is left. A Playing watch for each text registers its announcement in playing_, so
 * skip() and show_in() can reach it, and removes it when it ends. running_ and thread_ended_ let
 * the destructor wait for every thread.
 */
#include "output/speech/speech_one_offs.h"

#include "core/named_thread.h"
#include "core/render.h"
#include "output/speech/speech_announcement.h"

#include <utility>

namespace tamsel {

// A one-off text while it is spoken: in the view, and reached by skip().
class SpeechOneOffs::Playing final : public AnnouncementWatch {
 public:
  Playing(SpeechOneOffs& one_offs, const std::string& text) : one_offs_(one_offs), text_(text) {}

  // The id is taken from last_id_ under the lock, so each playing text gets a distinct id.
  // changed_ is called only after the lock is released.
  void began(SpeechAnnouncement& announcement) override {
    {
      const std::lock_guard lock(one_offs_.mutex_);
      id_ = ++one_offs_.last_id_;
      // The voice stays empty until spoken_by() names it.
      one_offs_.playing_.push_back({{id_, text_, "", one_offs_.clocks_.wall_now()}, &announcement});
    }
    one_offs_.changed_();
  }
  void spoken_by(const std::string& voice) override {
    {
      const std::lock_guard lock(one_offs_.mutex_);
      for (PlayingOneOff& playing : one_offs_.playing_) {
        if (playing.text.id == id_) playing.text.voice = voice;
      }
    }
    one_offs_.changed_();
  }
  void ended() override {
    {
      const std::lock_guard lock(one_offs_.mutex_);
      std::erase_if(one_offs_.playing_, [this](const PlayingOneOff& playing) { return playing.text.id == id_; });
    }
    one_offs_.changed_();
  }

 private:
  SpeechOneOffs& one_offs_;
  // This holds a reference, so the text must outlive the Playing object; speak_here keeps both for
  // the whole call.
  const std::string& text_;
  std::uint64_t id_ = 0;
};

SpeechOneOffs::SpeechOneOffs(AnnouncementSpeaker& speaker, std::function<void()> changed, Clocks clocks)
    : speaker_(speaker), lines_(speaker.lines()), clocks_(std::move(clocks)), changed_(std::move(changed)) {}

SpeechOneOffs::~SpeechOneOffs() {
  std::unique_lock lock(mutex_);
  // The threads are detached and use this object, so destruction waits until none is running.
  thread_ended_.wait(lock, [this] { return running_ == 0; });
}

void SpeechOneOffs::speak_beside(const std::string& text) {
  std::string name;
  bool flood_begins = false;
  {
    const std::lock_guard lock(mutex_);
    if (running_ < MAX_VOICES) {
      // running_ is raised under the lock before the thread starts, so concurrent calls already
      // count it.
      ++running_;
      name = "TTSAsync-" + text_form(Json(++threads_started_));
    } else if (waiting_.size() < MAX_WAITING) {
      waiting_.push_back(text);
      return;
    } else {
      // This is true only for the first text dropped since dropped_ was last reset.
      flood_begins = dropped_++ == 0;
    }
  }
  if (name.empty()) {
    // One line when a flood begins and one when it ends, however many it drops.
    if (flood_begins) {
      lines_.log("One-off speech dropped: " + text_form(Json(MAX_VOICES)) + " speaking and " +
                 text_form(Json(MAX_WAITING)) + " waiting already: " + quoted_form(text));
    }
    return;
  }
  try {
    // The text is captured by value because the thread outlives the caller's string.
    start_named_thread(name, lines_.log, [this, text] { thread_loop(text); }).detach();
  } catch (const std::exception& failure) {
    const std::lock_guard lock(mutex_);
    // When a thread cannot start, the count is undone and the destructor is woken; the text is not
    // queued.
    --running_;
    thread_ended_.notify_all();
    lines_.console("Cannot start a speech thread for " + quoted_form(text) + ": " + text_form(failure));
  }
}

// A one-off thread speaks its text, then the texts waiting, and ends when none waits.
void SpeechOneOffs::thread_loop(std::string text) {
  for (;;) {
    speak_here(text);
    std::size_t dropped = 0;
    {
      const std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        --running_;
        thread_ended_.notify_all();
        return;
      }
      text = std::move(waiting_.front());
      waiting_.pop_front();
      // A text can wait again: the flood, if there was one, is over.
      dropped = std::exchange(dropped_, 0);
    }
    if (dropped > 1) {
      lines_.log("One-off speech takes texts again after dropping " + text_form(Json(dropped)) + " while " +
                 text_form(Json(MAX_VOICES)) + " spoke and " + text_form(Json(MAX_WAITING)) + " waited");
    }
  }
}

void SpeechOneOffs::speak_here(const std::string& text) noexcept {
  Playing playing(*this, text);
  speaker_.speak(text, playing);
}

bool SpeechOneOffs::skip() {
  const std::lock_guard lock(mutex_);
  // Each line before its sound stops.
  for (const PlayingOneOff& playing : playing_) {
    lines_.log("Skipped: " + quoted_form(playing.text.text));
    playing.announcement->skip();
  }
  // The result is true when at least one text was skipped.
  return !playing_.empty();
}

void SpeechOneOffs::show_in(SpeechQueueView& view) const {
  const std::lock_guard lock(mutex_);
  // The entries are copied under the lock, so the view never sees a list that is only half
  // changed.
  for (const PlayingOneOff& playing : playing_) view.one_offs.push_back(playing.text);
}

}  // namespace tamsel
