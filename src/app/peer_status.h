#pragma once
// The state of each peer the announcer depends on, as the operator console
// shows it: a short text, a tone, and when it last changed. The owners of the
// peers (the OBS writer, the scoring-service listener, the voice, the relay)
// report through PeerStatusBoard from their own threads.
#include <chrono>
#include <string>

namespace tamsel {

using WallTime = std::chrono::system_clock::time_point;

enum class Peer { obs, scoring_feed, voice, legacy_relay, graphics };

// How the state looks: good (working), idle (off by choice, or not known
// yet), waiting (on its way back by itself), fault (the operator should look).
enum class PeerTone { good, idle, waiting, fault };

struct PeerState {
  std::string text;
  PeerTone tone = PeerTone::idle;
  WallTime changed;
  // What the operator can do about it, or since when it lasts; may be empty.
  std::string hint{};
  bool operator==(const PeerState&) const = default;
};

// The colour of a tone, as every line of the console shows it.
const char* tone_colour(PeerTone tone);

// The tone of a status-line text: the errors need a look, a lost connection
// is on its way back or needs a look (the feed line says which), the rest works.
PeerTone status_line_tone(const std::string& text);

// Any thread may report; a report never waits for the window.
class PeerStatusBoard {
 public:
  virtual ~PeerStatusBoard() = default;
  virtual void show_peer_state(Peer peer, const PeerState& state) = 0;
};

// "14:03:27": the local time of `when`.
std::string clock_time(WallTime when);

// The peer's name as the console labels it: "OBS", "Scoring feed", "Voice", "Legacy relay", "Graphics".
std::string peer_name(Peer peer);

// Before the owner's first report.
PeerState unknown_state(WallTime now);

enum class ObsLink { connected, unreachable, timed_out, password_refused, password_missing, not_configured };
// "connected", "unreachable since 14:03:27", "unreachable since 14:03:27
// (timed out)", "refused since 14:03:27: wrong password", "refused since
// 14:03:27: no password set", "not configured".
PeerState obs_state(ObsLink link, WallTime since);

enum class FeedLink { stopped, connecting, connected, reconnecting, failed, disconnected };
// "stopped", "connecting", "connected", "reconnecting in 4 s" (`retry_in`
// rounded up to whole seconds); "connection failed" (an attempt failed: the
// status line says why, and Stop must come before the next attempt);
// "disconnected" (the service ended the session and the client stays away).
// A failed attempt and an ended session say what to do next; a retry says
// since when the feed is down (`since` of a retry is that time).
PeerState scoring_feed_state(FeedLink link, WallTime since, std::chrono::milliseconds retry_in = {});

enum class VoiceMode { online, local_fallback, local };
// "online voice", "local fallback since 14:03:27", or "local voice" when the
// local voice is the one chosen in the settings.
PeerState voice_state(VoiceMode mode, WallTime since);

// "listening, 2 connections" ("1 connection"); "not listening: {reason}".
PeerState relay_listening_state(int connections, WallTime since);
PeerState relay_not_listening_state(const std::string& reason, WallTime since);

}  // namespace tamsel
