#pragma once
// The words with which the composer turns the feed's codes and numbers into
// spoken English. Every lookup matches the whole text exactly, letter case
// included, and never trims or converts it.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tamsel {

using VocabularyTable = std::map<std::string, std::string, std::less<>>;

// The 50 states by USPS code: "AL" -> "Alabama".
extern const VocabularyTable STATE_MAP;

// The 36 divisions by code: "B1" -> "Boys 1", "MA" -> "Mens 10".
extern const VocabularyTable DIVISION_MAP;

// Pass numbers 1 to 6 as ordinals; "0" speaks no pass.
extern const VocabularyTable PASS_ORDINALS;

// Rope lengths in metres as the feet off the long line: "11.25" -> "38Off".
extern const VocabularyTable ROPE_FEET;

// The spoken rope when the rope text is not in ROPE_FEET.
inline constexpr std::string_view LONG_LINE = "Long Line";

// Commands of records that are never announced.
extern const std::set<std::string, std::less<>> IGNORED_COMMANDS;

// The state's name, or the code unchanged when it is not a state.
std::string state_name(std::string_view code);

// The division's name, or the code unchanged when it is not a division.
std::string division_name(std::string_view code);

// "1st" to "6th", "" for "0", any other text unchanged.
std::string pass_ordinal(std::string_view pass_text);

// The feet off for a known rope length, LONG_LINE for any other text.
std::string rope_feet(std::string_view rope_text);

// The km/h speed text in miles per hour to a tenth, "58" -> "36mph";
// no value when the text is not a number.
std::optional<std::string> speed_mph(std::string_view speed_text);

bool is_ignored_command(std::string_view command);

}  // namespace tamsel
