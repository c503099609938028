/*
 * Connects the announcer's ports to the real outside world. Thin forwarders pass calls on to the
 * OBS writer, the speech pipeline and the Socket.IO client. WindowLines and ConsoleReports keep
 * the latest updates under a mutex until the window parts are attached, then replay them and
 * forward every later update directly. Free functions turn the OBS, voice and relay states into
 * PeerStates. VoiceLine merges three reports (the chosen voice, the voice state and the output
 * failure) and republishes the whole voice line whenever any one of them changes.
 */
#include "app/program_ports.h"

#include <algorithm>

#include "app/control_window.h"
#include "app/on_air_preview.h"
#include "app/status_row.h"
#include "intake/socketio_client.h"
#include "intake/socketio_endpoint.h"
#include "output/obs/obs_writer.h"
#include "output/speech/speech_pipeline.h"
#include "output/speech/voice_cooldown.h"

namespace tamsel {

void ObsOverlay::send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) {
  writer_.send_text_to_obs(text_source, message_text, font_size);
}

void ObsOverlay::resize_leaderboard_background(const std::string& color_source, int row_count) {
  writer_.resize_leaderboard_background(color_source, row_count);
}

void QueuedSpeech::speak_queued(const std::string& text) { pipeline_.speak_queued(text); }

void WindowLines::attach(ControlWindow& window) {
  const std::lock_guard lock(mutex_);
  window_ = &window;
  // An empty pending text is skipped, so a line set to empty before attaching is not replayed.
  if (!pending_status_.empty()) window.set_status(pending_status_);
  if (!pending_last_event_.empty()) window.set_last_event(pending_last_event_);
}

void WindowLines::set_status(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) {
    // Before attaching, each call overwrites the last one, so only the newest text per line is
    // shown.
    pending_status_ = text;
    return;
  }
  window_->set_status(text);
}

void WindowLines::set_last_event(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) {
    pending_last_event_ = text;
    return;
  }
  window_->set_last_event(text);
}

void ConsoleReports::attach(StatusRow& status, OnAirPreview& on_air) {
  const std::lock_guard lock(mutex_);
  status_ = &status;
  on_air_ = &on_air;
  // Because the buffers are maps, states replay in Peer enumerator order and sent texts in
  // input-name order; both are then emptied.
  for (const auto& [peer, state] : pending_states_) status.show_peer_state(peer, state);
  for (const auto& [input, sent] : pending_sent_) on_air.show_sent(input, sent.first, sent.second);
  pending_states_.clear();
  pending_sent_.clear();
}

void ConsoleReports::show_peer_state(Peer peer, const PeerState& state) {
  const std::lock_guard lock(mutex_);
  if (status_ == nullptr) {
    // A later report for the same peer replaces the earlier one, so attach shows only the latest
    // state of each peer.
    pending_states_[peer] = state;
    return;
  }
  status_->show_peer_state(peer, state);
}

void ConsoleReports::show_sent(const std::string& input, const std::string& text, bool confirmed) {
  const std::lock_guard lock(mutex_);
  if (on_air_ == nullptr) {
    pending_sent_[input] = {text, confirmed};
    return;
  }
  on_air_->show_sent(input, text, confirmed);
}

namespace {

QueuedSentence queued_sentence(const QueuedText& text) { return {text.id, text.text, text.queued_at}; }

}  // namespace

SpeechQueueState PipelineQueueControls::state() const {
  const SpeechQueueView view = pipeline_.queue_view();
  SpeechQueueState shown;
  // Here the playing sentence and the one-offs get only their id, text and time; no voice fields
  // are filled in.
  if (view.playing) shown.playing = queued_sentence(*view.playing);
  for (const QueuedText& text : view.pending) shown.pending.push_back(queued_sentence(text));
  shown.paused = view.paused;
  for (const SpokenText& text : view.one_offs) shown.one_offs.push_back({text.id, text.text, text.started});
  return shown;
}

void PipelineQueueControls::pause() { pipeline_.pause(); }
void PipelineQueueControls::resume() { pipeline_.resume(); }
void PipelineQueueControls::skip() { pipeline_.skip(); }
void PipelineQueueControls::remove(std::uint64_t id) { pipeline_.remove_pending(id); }
std::vector<QueuedSentence> PipelineQueueControls::clear() {
  cleared_ = pipeline_.clear_pending();
  std::vector<QueuedSentence> dropped;
  for (const QueuedText& text : cleared_) dropped.push_back(queued_sentence(text));
  return dropped;
}

void PipelineQueueControls::restore(const std::vector<QueuedSentence>& sentences) {
  std::vector<QueuedText> back;
  for (QueuedText& text : cleared_) {
    // Keeps the cleared texts whose id appears among `sentences`, in cleared order, and moves them
    // out before cleared_ is emptied.
    if (std::ranges::any_of(sentences, [&](const QueuedSentence& sentence) { return sentence.id == text.id; })) {
      back.push_back(std::move(text));
    }
  }
  cleared_.clear();
  pipeline_.restore_pending(std::move(back));
}
void PipelineQueueControls::on_change(std::function<void()> changed) {
  pipeline_.set_queue_observer(std::move(changed));
}

// The settings' choice takes precedence over the voice state. For example, with local not chosen,
// online false and reason "timeout", the line is "local fallback since 14:03:27" with the hint
// "the online voice failed: timeout".
PeerState voice_peer_state(const VoiceState& state, bool local_chosen) {
  if (local_chosen) return voice_state(VoiceMode::local, state.since);
  if (state.online) return voice_state(VoiceMode::online, state.since);
  PeerState shown = voice_state(VoiceMode::local_fallback, state.since);
  if (!state.reason.empty()) shown.hint = "the online voice failed: " + state.reason;
  return shown;
}

void VoiceLine::choose_local(bool local_chosen, const std::string& settings_problem) {
  const std::lock_guard lock(mutex_);
  local_chosen_ = local_chosen;
  settings_problem_ = settings_problem;
  // show does not lock, so it must only be called with mutex_ already held, as the three report
  // methods do.
  show();
}

void VoiceLine::show_voice(const VoiceState& state) {
  const std::lock_guard lock(mutex_);
  voice_ = state;
  show();
}

void VoiceLine::show_output(const std::string& failure) {
  const std::lock_guard lock(mutex_);
  output_failure_ = failure;
  // The time is stamped even for an empty report, but it is only shown while a failure text is
  // set.
  output_since_ = std::chrono::system_clock::now();
  show();
}

void VoiceLine::show() {
  // An output failure hides the voice state entirely until an empty report clears it.
  if (!output_failure_.empty()) {
    board_.show_peer_state(Peer::voice, {"sound output failed: " + output_failure_, PeerTone::fault, output_since_});
    return;
  }
  PeerState shown = voice_peer_state(voice_, local_chosen_);
  // A settings problem turns even a working voice into a fault and replaces any fallback hint.
  if (!settings_problem_.empty()) {
    // A misspelt engine must not pass unseen.
    shown.tone = PeerTone::fault;
    shown.hint = settings_problem_;
  }
  board_.show_peer_state(Peer::voice, shown);
}

PeerState obs_peer_state(const ObsStateChange& change) {
  switch (change.state) {
    case ObsState::connected:
      return obs_state(ObsLink::connected, change.since);
    case ObsState::unreachable:
      // Any failure kind other than timed_out shows as plain unreachable.
      return obs_state(change.failure == ObsFailureKind::timed_out ? ObsLink::timed_out : ObsLink::unreachable,
                       change.since);
    case ObsState::refused:
      // Any refusal other than a missing password shows as a wrong password.
      return obs_state(change.failure == ObsFailureKind::password_missing ? ObsLink::password_missing
                                                                          : ObsLink::password_refused,
                       change.since);
    case ObsState::not_configured:
      // not_configured, and any value outside the enum, both end at the "not configured" line.
      break;
  }
  return obs_state(ObsLink::not_configured, change.since);
}

namespace {

constexpr const char* kObsSetupHint = "open Connections to set up OBS";

}  // namespace

PeerState with_setup_hint(PeerState state) {
  // Every non-good state without a hint of its own gets the setup hint, including idle "not
  // configured"; "connected" and states that already carry a hint are left as they are.
  if (state.tone != PeerTone::good && state.hint.empty()) state.hint = kObsSetupHint;
  return state;
}

PeerState obs_first_state(bool password_known, WallTime now) {
  if (password_known) return unknown_state(now);
  // The same idle tone as "not known yet", but carrying the setup hint.
  return {"no password set", PeerTone::idle, now, kObsSetupHint};
}

PeerState relay_peer_state(const SocketIORelayServer::ListenState& state, WallTime now) {
  // The connection count is narrowed to int for the text, and a listening state's reason is not
  // shown.
  if (state.listening) return relay_listening_state(static_cast<int>(state.connections), now);
  return relay_not_listening_state(state.reason, now);
}

void ScoringServiceConnection::use_section(SettingsSection section) {
  const std::lock_guard lock(mutex_);
  section_ = std::move(section);
}

void ScoringServiceConnection::connect() {
  SettingsSection section;
  {
    const std::lock_guard lock(mutex_);
    section = section_;
  }
  client_.connect(read_scoring_service_endpoint(section));
}

// No lock is taken because disconnect uses no state of this object.
void ScoringServiceConnection::disconnect(std::function<void()> then) { client_.disconnect(std::move(then)); }

}  // namespace tamsel
