#pragma once
// The composer's, the listener's and the console's view of the real outside:
// OBS, the speech pipeline, the window's lines and panels, the running lake
// and the scoring service.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "announcer/announcer_ports.h"
#include "app/event_settings.h"
#include "app/peer_status.h"
#include "app/scoring_service_listener.h"
#include "app/speech_queue_controls.h"
#include "core/settings_section.h"
#include "intake/legacy_tcp_relay.h"
#include "output/speech/voice_cooldown.h"
#include "output/speech/speech_text_queue.h"

namespace tamsel {

class ControlWindow;
class OnAirPreview;
class StatusRow;
class ObsWriter;
class SocketIoClient;
class SpeechPipeline;
struct ObsStateChange;

// The OBS writer: the composer hands it updates and returns at once.
class ObsOverlay final : public OverlaySink {
 public:
  explicit ObsOverlay(ObsWriter& writer) : writer_(writer) {}
  void send_text_to_obs(const std::string& text_source, const std::string& message_text, int font_size) override;
  void resize_leaderboard_background(const std::string& color_source, int row_count) override;

 private:
  ObsWriter& writer_;
};

// The program's speech queue.
class QueuedSpeech final : public SpeechSink {
 public:
  explicit QueuedSpeech(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  void speak_queued(const std::string& text) override;

 private:
  SpeechPipeline& pipeline_;
};

// The window's two lines, reachable before the window exists: until it is
// attached, updates are kept and the last of each line is shown on attaching.
class WindowLines final : public LastEventLine {
 public:
  void attach(ControlWindow& window);
  void set_status(const std::string& text);
  void set_last_event(const std::string& text) override;

 private:
  std::mutex mutex_;
  ControlWindow* window_ = nullptr;
  std::string pending_status_;
  std::string pending_last_event_;
};

// The console's connection overview and on-air preview, reachable before the
// window exists: until they are attached, the last state of each peer and the
// last text sent to each input are kept and shown on attaching. Any thread.
class ConsoleReports final : public PeerStatusBoard {
 public:
  void attach(StatusRow& status, OnAirPreview& on_air);
  void show_peer_state(Peer peer, const PeerState& state) override;
  void show_sent(const std::string& input, const std::string& text, bool confirmed);

 private:
  std::mutex mutex_;
  StatusRow* status_ = nullptr;
  OnAirPreview* on_air_ = nullptr;
  std::map<Peer, PeerState> pending_states_;
  std::map<std::string, std::pair<std::string, bool>> pending_sent_;
};

// The console's queue controls over the speech pipeline.
class PipelineQueueControls final : public SpeechQueueControls {
 public:
  explicit PipelineQueueControls(SpeechPipeline& pipeline) : pipeline_(pipeline) {}
  SpeechQueueState state() const override;
  void pause() override;
  void resume() override;
  void skip() override;
  void remove(std::uint64_t id) override;
  std::vector<QueuedSentence> clear() override;
  void restore(const std::vector<QueuedSentence>& sentences) override;
  void on_change(std::function<void()> changed) override;

 private:
  SpeechPipeline& pipeline_;
  // What the last clear took out, as the pipeline keeps it (window thread).
  std::vector<QueuedText> cleared_;
};

// The console's voice line: which voice speaks, unless the sound does not
// reach the output; then the output's failure, until a sound plays again.
// Any thread.
class VoiceLine {
 public:
  VoiceLine(PeerStatusBoard& board, bool local_chosen, std::string settings_problem = {})
      : board_(board), local_chosen_(local_chosen), settings_problem_(std::move(settings_problem)) {}
  // The settings chose the local voice, or not; `settings_problem`: why the
  // engine they name is not the one used (empty when it is).
  void choose_local(bool local_chosen, const std::string& settings_problem = {});
  void show_voice(const VoiceState& state);
  // Empty: a sound played.
  void show_output(const std::string& failure);

 private:
  void show();

  PeerStatusBoard& board_;
  std::mutex mutex_;
  bool local_chosen_;
  VoiceState voice_;
  std::string settings_problem_;
  std::string output_failure_;
  WallTime output_since_;
};

// How the console shows the OBS writer's connection state, the voice's
// (`local_chosen`: the settings chose the local voice) and the relay's.
PeerState obs_peer_state(const ObsStateChange& change);
// The OBS line with what to do while OBS cannot be used: the hint "open
// Connections to set up OBS" ("unreachable since 14:03:27: open Connections
// to set up OBS"), unless the state has a hint of its own; a working OBS is
// shown as it is.
PeerState with_setup_hint(PeerState state);
// The OBS line before OBS was first tried: "no password set" with that hint
// when no password is known, "not known yet" otherwise.
PeerState obs_first_state(bool password_known, WallTime now);
PeerState voice_peer_state(const VoiceState& state, bool local_chosen);
// "listening, n connections", or "not listening: {reason}", where the reason
// of a port that cannot be bound names the address and that it is tried again.
PeerState relay_peer_state(const SocketIORelayServer::ListenState& state, WallTime now);

// The running lake, read under the settings lock.
class RunningLake final : public LakeSetting {
 public:
  explicit RunningLake(const RunningSettings& settings) : settings_(settings) {}
  std::string lake_target() const override { return settings_.lake_target(); }

 private:
  const RunningSettings& settings_;
};

// The Socket.IO client on the endpoint of the settings file, read at each attempt.
// Connects with the "scoringService" section of the settings read last (at
// start-up or Re-init); "SocketIOConnect" connects while the window thread
// may hand over a new section.
class ScoringServiceConnection final : public ScoringConnection {
 public:
  ScoringServiceConnection(SocketIoClient& client, SettingsSection section)
      : client_(client), section_(std::move(section)) {}
  void use_section(SettingsSection section);
  void connect() override;
  void disconnect(std::function<void()> then) override;

 private:
  SocketIoClient& client_;
  std::mutex mutex_;
  SettingsSection section_;
};

}  // namespace tamsel
