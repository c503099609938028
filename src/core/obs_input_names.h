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

}  // namespace tamsel
