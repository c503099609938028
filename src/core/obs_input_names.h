#pragma once
// The inputs of the OBS scene collection that the announcer writes.

namespace tamsel {

inline constexpr const char* TEXT_SOURCE_EVENT = "MessageEvent";
inline constexpr const char* TEXT_SOURCE_MID = "MessageMid";
// Named "bottom", but the input it names is "MessageTop".
inline constexpr const char* TEXT_SOURCE_BOT = "MessageTop";
inline constexpr const char* TEXT_SOURCE_BOARD = "MessageBoard";
inline constexpr const char* TEXT_SOURCE_ORDER = "MessageOrder";
inline constexpr const char* TEXT_SOURCE_BOARD_COLOR = "MessageBoardColor";

// The two font sizes the texts are written with: the announced skier (and
// start-up's blanks) large; the score, the leaderboard, the running order
// and the event ID small.
inline constexpr int LARGE_FONT_SIZE = 48;
inline constexpr int SMALL_FONT_SIZE = 36;

}  // namespace tamsel
