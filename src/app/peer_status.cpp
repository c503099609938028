/*
 * Turns each peer's link condition into the PeerState that the console shows: a short text, a
 * tone, the time of the change and, for some states, a hint. The OBS, feed, voice and relay
 * builders put clock_time stamps into their texts. When an enum value matches none of the listed
 * cases, each builder falls back to unknown_state. tone_colour and status_line_tone map tones and
 * status-line texts onto the console's colours. The functions keep no state between calls; only
 * clock_time depends on the local time zone.
 */
#include "app/peer_status.h"

#include <cstdio>
#include <ctime>

#include "core/platform_local_time.h"

namespace tamsel {

std::string clock_time(WallTime when) {
  // to_time_t drops any fraction of a second. local_time then gives the broken-down local time,
  // which is printed with zero padding: 9:05:03 becomes "09:05:03".
  const std::tm local = local_time(std::chrono::system_clock::to_time_t(when));
  char text[16];
  // The 16-byte buffer holds the 8 characters and the terminator, and snprintf truncates rather
  // than overruns if a field is ever wider.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string peer_name(Peer peer) {
  switch (peer) {
    case Peer::obs:
      return "OBS";
    case Peer::scoring_feed:
      return "Scoring feed";
    case Peer::voice:
      return "Voice";
    case Peer::legacy_relay:
      return "Legacy relay";
    case Peer::graphics:
      return "Graphics";
  }
  // A value outside the enumerators gets an empty name.
  return {};
}

const char* tone_colour(PeerTone tone) {
  switch (tone) {
    case PeerTone::good:
      return "#1a7f37";
    case PeerTone::idle:
      return "#57606a";
    case PeerTone::waiting:
      return "#9a6700";
    case PeerTone::fault:
      return "#cf222e";
  }
  // This fallback colour is used only for a tone value outside the four enumerators.
  return "black";
}

PeerTone status_line_tone(const std::string& text) {
  // The prefixes match by exact leading text and letter case: "SocketIO error: timeout" is a
  // fault, while "socketio error: timeout" falls through to good.
  for (const char* error : {"SocketIO error: ", "Save error: ", "Re-init error: ", "Simulation error: "}) {
    if (text.starts_with(error)) return PeerTone::fault;
  }
  // Only this exact text counts as waiting; the same words with a trailing full stop would be
  // shown as good.
  if (text == "Disconnected from SocketIO") return PeerTone::waiting;
  return PeerTone::good;
}

PeerState unknown_state(WallTime now) { return {"not known yet", PeerTone::idle, now}; }

PeerState obs_state(ObsLink link, WallTime since) {
  switch (link) {
    case ObsLink::connected:
      return {"connected", PeerTone::good, since};
    case ObsLink::unreachable:
      // `since` is used both in the text and as the change time, so the stamp and `changed` always
      // agree.
      return {"unreachable since " + clock_time(since), PeerTone::fault, since};
    case ObsLink::timed_out:
      return {"unreachable since " + clock_time(since) + " (timed out)", PeerTone::fault, since};
    case ObsLink::password_refused:
      return {"refused since " + clock_time(since) + ": wrong password", PeerTone::fault, since};
    case ObsLink::password_missing:
      return {"refused since " + clock_time(since) + ": no password set", PeerTone::fault, since};
    case ObsLink::not_configured:
      return {"not configured", PeerTone::idle, since};
  }
  return unknown_state(since);
}

PeerState scoring_feed_state(FeedLink link, WallTime since, std::chrono::milliseconds retry_in) {
  switch (link) {
    case FeedLink::stopped:
      return {"stopped", PeerTone::idle, since};
    case FeedLink::connecting:
      return {"connecting", PeerTone::waiting, since};
    case FeedLink::connected:
      return {"connected", PeerTone::good, since};
    case FeedLink::reconnecting: {
      // ceil rounds any part of a second up: 3001 ms shows as "reconnecting in 4 s", and the
      // default of 0 ms shows as "reconnecting in 0 s".
      const auto seconds = std::chrono::ceil<std::chrono::seconds>(retry_in).count();
      // During a retry the hint carries the down-since time, while the text carries the countdown.
      return {"reconnecting in " + std::to_string(seconds) + " s", PeerTone::waiting, since,
              "down since " + clock_time(since)};
    }
    case FeedLink::failed:
      // A failed attempt is a fault with an instruction as its hint, since the client does not try
      // again by itself.
      return {"connection failed", PeerTone::fault, since, "see the status line; press Stop, then Start Listening"};
    case FeedLink::disconnected:
      return {"disconnected", PeerTone::fault, since, "press Stop, then Start Listening to connect again"};
  }
  return unknown_state(since);
}

PeerState voice_state(VoiceMode mode, WallTime since) {
  switch (mode) {
    case VoiceMode::online:
      return {"online voice", PeerTone::good, since};
    case VoiceMode::local_fallback:
      // Falling back to the local voice is a fault, whereas the same local voice chosen in the
      // settings shows as good.
      return {"local fallback since " + clock_time(since), PeerTone::fault, since};
    case VoiceMode::local:
      return {"local voice", PeerTone::good, since};
  }
  return unknown_state(since);
}

PeerState relay_listening_state(int connections, WallTime since) {
  // The singular is used only for exactly 1, so 0 reads "listening, 0 connections".
  return {"listening, " + std::to_string(connections) + (connections == 1 ? " connection" : " connections"),
          PeerTone::good, since};
}

// The reason is appended as given; an empty reason leaves "not listening: " with nothing after it.
PeerState relay_not_listening_state(const std::string& reason, WallTime since) {
  return {"not listening: " + reason, PeerTone::fault, since};
}

}  // namespace tamsel
