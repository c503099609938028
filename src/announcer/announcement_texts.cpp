/*
 * Builds the spoken sentences and overlay texts of an announcement by joining its fields with
 * fixed words. An optional part is added only when its field is non-empty. The score part depends
 * on the event: Slalom speaks buoys with total and place, Trick points, Jump the bare score, and
 * any other event adds nothing.
 */
#include "announcer/announcement_texts.h"

#include "announcer/message_values.h"
#include "core/render.h"
#include "core/text.h"

namespace tamsel {

namespace {

std::string total_text(const Announcement& announcement) {
  // A missing total renders as empty text, which leaves " (for a total score of: ) ".
  return announcement.total_score ? render_double(*announcement.total_score) : std::string();
}

std::string total_part(const Announcement& announcement) {
  return " (for a total score of: " + total_text(announcement) + ") ";
}

// The buoys of a slalom score string: its text form up to the first "@".
std::string buoys_text(const Json& score) {
  const std::string text = text_form(score);
  // The trimmed text before the first "@"; with no "@", npos as the length keeps the whole text.
  return trim_white_space(std::string_view(text).substr(0, text.find('@')));
}

std::string score_part(const Announcement& announcement) {
  const Json& event = announcement.athlete_event;
  const std::string score = text_form(announcement.skier_score);
  if (event == "Slalom") {
    const std::string buoys = buoys_text(announcement.skier_score) + total_part(announcement);
    return " was " + buoys + " buoys,  which is " + announcement.position + " place";
  }
  if (event == "Trick") return " was " + score + " points,";
  // Jump's part keeps a blank before its comma, as in " was 45.2 ,".
  if (event == "Jump") return " was " + score + " ,";
  return "";
}

std::string pass_part(const Announcement& announcement) {
  // An empty pass adds nothing, so the sentence goes straight on to its next part.
  if (announcement.skier_pass.empty()) return "";
  return " on their " + announcement.skier_pass + " pass,";
}

}  // namespace

std::string boat_sentence(const Announcement& announcement) {
  return "Boat Entering Course here at " + announcement.lake_target + " ";
}

std::string announced_skier_text(const Announcement& announcement) {
  return "Announced Skier: " + text_form(announcement.skier_name) + " at " + announcement.speed_mph + " " +
         announcement.rope_feet;
}

std::string pass_sentence(const Announcement& announcement) {
  std::string sentence = "In the next pass, here at " + announcement.lake_target + " will be,";
  // With no name the sentence stops after "will be,", and pass, speed and rope are dropped too.
  if (!is_non_empty(announcement.skier_name)) return sentence;
  sentence.append(" ").append(text_form(announcement.skier_name));
  if (is_non_empty(announcement.division_speak)) sentence.append(" in ").append(text_form(announcement.division_speak));
  if (is_non_empty(announcement.region_speak)) sentence.append(" from ").append(text_form(announcement.region_speak));
  sentence += ",";
  sentence += pass_part(announcement);
  // Speed is spoken only when its mph form was made; rope only when a metres text was received.
  if (!announcement.speed_mph.empty()) {
    sentence += " The speed is " + announcement.speed_mph + " or " + announcement.skier_speed + ",";
  }
  if (!announcement.skier_rope.empty()) {
    sentence += " The rope is at " + announcement.rope_feet + " or " + announcement.skier_rope + " meters,";
  }
  return sentence;
}

std::string posted_score_text(const Announcement& announcement) {
  return "Posted Score: " + text_form(announcement.skier_name) + " " + text_form(announcement.skier_score) +
         total_part(announcement) + "which is " + announcement.position + " place";
}

std::string score_sentence(const Announcement& announcement) {
  std::string sentence = "The prior pass " + text_form(announcement.athlete_event) + " score, here at " +
                         announcement.lake_target + ", for";
  if (is_non_empty(announcement.skier_name)) {
    // Two blanks go before the name here, unlike the single blank in pass_sentence.
    sentence.append("  ").append(text_form(announcement.skier_name)).append(",");
  }
  sentence += pass_part(announcement);
  // The score is compared with the empty-string Json, so a numeric score such as 0 still adds its
  // part.
  if (announcement.skier_score != "") sentence += score_part(announcement);
  return sentence;
}

}  // namespace tamsel
