#pragma once
// The sentences the composer speaks and the two overlay texts it sends on the
// way, built by plain concatenation with exactly the blanks shown: several
// parts begin with a blank, some hold two in a row, none is trimmed after.
#include <optional>
#include <string>

#include "core/json.h"

namespace tamsel {

// What one message says, spoken forms already looked up.
struct Announcement {
  std::string lake_target;
  // The name as spoken, "Jane Doe".
  Json skier_name = "";
  Json division_speak = "";
  Json region_speak = "";
  // The pass ordinal, "" when no pass is spoken.
  std::string skier_pass;
  // The km/h text as received, and its mph form ("" when not a number).
  std::string skier_speed;
  std::string speed_mph;
  // The metres text as received, and its feet-off form.
  std::string skier_rope;
  std::string rope_feet;
  Json athlete_event = "";
  Json skier_score = "";
  // No value: the empty total.
  std::optional<double> total_score;
  // "1st", or "Skier not found.".
  std::string position;
};

// "Boat Entering Course here at {lake_target} ".
std::string boat_sentence(const Announcement& announcement);

// "Announced Skier: {skierName} at {speedMph} {ropeFeet}".
std::string announced_skier_text(const Announcement& announcement);

// "In the next pass, here at {lake_target} will be," and the skier's parts.
std::string pass_sentence(const Announcement& announcement);

// "Posted Score: {skierName} {skierScore} (for a total score of: {totalScore}) which is {position} place".
std::string posted_score_text(const Announcement& announcement);

// "The prior pass {athleteEvent} score, here at {lake_target}, for" and the score's parts.
std::string score_sentence(const Announcement& announcement);

}  // namespace tamsel
