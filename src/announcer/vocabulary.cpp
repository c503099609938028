/*
 * Holds the composer's word tables and turns codes into spoken words by exact lookup. A code that
 * is not found comes back unchanged, except a rope length, which becomes LONG_LINE. A speed is
 * read as a number, converted to miles per hour, rounded to a tenth and formatted.
 */
#include "announcer/vocabulary.h"

#include "announcer/speed_conversion.h"
#include "core/literal_reader.h"

namespace tamsel {

// Keys are upper-case two-letter codes and matching is case-sensitive, so "al" stays "al".
const VocabularyTable STATE_MAP = {
    {"AL", "Alabama"},        {"AK", "Alaska"},        {"AZ", "Arizona"},      {"AR", "Arkansas"},
    {"CA", "California"},     {"CO", "Colorado"},      {"CT", "Connecticut"},  {"DE", "Delaware"},
    {"FL", "Florida"},        {"GA", "Georgia"},       {"HI", "Hawaii"},       {"ID", "Idaho"},
    {"IL", "Illinois"},       {"IN", "Indiana"},       {"IA", "Iowa"},         {"KS", "Kansas"},
    {"KY", "Kentucky"},       {"LA", "Louisiana"},     {"ME", "Maine"},        {"MD", "Maryland"},
    {"MA", "Massachusetts"},  {"MI", "Michigan"},      {"MN", "Minnesota"},    {"MS", "Mississippi"},
    {"MO", "Missouri"},       {"MT", "Montana"},       {"NE", "Nebraska"},     {"NV", "Nevada"},
    {"NH", "New Hampshire"},  {"NJ", "New Jersey"},    {"NM", "New Mexico"},   {"NY", "New York"},
    {"NC", "North Carolina"}, {"ND", "North Dakota"},  {"OH", "Ohio"},         {"OK", "Oklahoma"},
    {"OR", "Oregon"},         {"PA", "Pennsylvania"},  {"RI", "Rhode Island"}, {"SC", "South Carolina"},
    {"SD", "South Dakota"},   {"TN", "Tennessee"},     {"TX", "Texas"},        {"UT", "Utah"},
    {"VT", "Vermont"},        {"VA", "Virginia"},      {"WA", "Washington"},   {"WV", "West Virginia"},
    {"WI", "Wisconsin"},      {"WY", "Wyoming"},
};

// "MA" is both a state code and a division code; the two tables are separate, so state_name("MA")
// gives "Massachusetts" and division_name("MA") gives "Mens 10".
const VocabularyTable DIVISION_MAP = {
    {"B1", "Boys 1"},      {"B2", "Boys 2"},      {"B3", "Boys 3"},        {"B4", "Boys 4"},
    {"B5", "Boys 5"},      {"G1", "Girls 1"},     {"G2", "Girls 2"},       {"G3", "Girls 3"},
    {"G4", "Girls 4"},     {"G5", "Girls 5"},     {"MM", "Masters Men"},   {"OM", "Open Men"},
    {"M1", "Mens 1"},      {"M2", "Mens 2"},      {"M3", "Mens 3"},        {"M4", "Mens 4"},
    {"M5", "Mens 5"},      {"M6", "Mens 6"},      {"M7", "Mens 7"},        {"M8", "Mens 8"},
    {"M9", "Mens 9"},      {"MA", "Mens 10"},     {"MB", "Mens 11"},       {"MW", "Masters Women"},
    {"W1", "Womens 1"},    {"W2", "Womens 2"},    {"W3", "Womens 3"},      {"W4", "Womens 4"},
    {"W5", "Womens 5"},    {"W6", "Womens 6"},    {"W7", "Womens 7"},      {"W8", "Womens 8"},
    {"W9", "Womens 9"},    {"WA", "Womens 10"},   {"WB", "Womens 11"},     {"OW", "Open Women"},
};

// "0" maps to the empty text, so no ordinal is spoken; "7" is not a key and stays "7".
const VocabularyTable PASS_ORDINALS = {
    {"1", "1st"}, {"2", "2nd"}, {"3", "3rd"}, {"4", "4th"}, {"5", "5th"}, {"6", "6th"}, {"0", ""},
};

// Keys must match to the character, with two decimals and a leading zero. "9.75" or "11.3" is not
// found and becomes LONG_LINE.
const VocabularyTable ROPE_FEET = {
    {"09.75", "43Off"}, {"10.25", "41Off"}, {"10.75", "39Off"}, {"11.25", "38Off"}, {"12.00", "35Off"},
    {"13.00", "32Off"}, {"14.25", "28Off"}, {"16.00", "22Off"}, {"18.25", "15Off"},
};

// The transparent comparator lets is_ignored_command test a string_view without building a string.
const std::set<std::string, std::less<>> IGNORED_COMMANDS = {
    "disk list", "NewPos", "Status", "NewFile", "stopNEG", "stopSWG", "recordNEG", "recordSWG",
};

namespace {

// Through the transparent comparator, find takes the view directly; the fallback is copied into
// the result only when no entry matches.
std::string look_up(const VocabularyTable& table, std::string_view text, std::string_view fallback) {
  const auto entry = table.find(text);
  return entry != table.end() ? entry->second : std::string(fallback);
}

}  // namespace

std::string state_name(std::string_view code) { return look_up(STATE_MAP, code, code); }

std::string division_name(std::string_view code) { return look_up(DIVISION_MAP, code, code); }

std::string pass_ordinal(std::string_view pass_text) { return look_up(PASS_ORDINALS, pass_text, pass_text); }

// Unlike the other lookups, an unknown rope text never comes back as itself.
std::string rope_feet(std::string_view rope_text) { return look_up(ROPE_FEET, rope_text, LONG_LINE); }

std::optional<std::string> speed_mph(std::string_view speed_text) {
  const std::optional<double> kmh = read_decimal_text(speed_text);
  if (!kmh) return std::nullopt;
  // For example, "58" gives 58 × 0.621371 = 36.039518, which rounds to 36.0 and formats as "36",
  // so "36mph". "100" gives 62.1371, which rounds to 62.1, so "62.1mph".
  return format_general(round_to_tenth_half_even(*kmh * KMH_TO_MPH)) + "mph";
}

// The command must match a member exactly, letter case included.
bool is_ignored_command(std::string_view command) { return IGNORED_COMMANDS.contains(command); }

}  // namespace tamsel
