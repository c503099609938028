#pragma once
// A pass and a score of one skier as the legacy monitor sends them to the
// relay, and what they put into OBS: the name has letters outside ASCII that
// the Western code pages hold.
#include <string>

namespace tamsel::testing {

inline const std::string ZOE_PASS_LINE =
    "KolbreckANN-pass_data: {\"athleteName\": \"Lef\xc3\xa8vre, Zo\xc3\xab\", \"passNumber\": 2, \"speed\": 58, "
    "\"rope\": \"11.25\", \"athleteDivision\": \"W3\", \"athleteRegion\": \"TX\", \"athleteEvent\": \"Slalom\", "
    "\"round\": 1}\n";
inline const std::string ZOE_SCORE_LINE =
    "KolbreckANN-scoring_score: {\"athleteName\": \"Lef\xc3\xa8vre, Zo\xc3\xab\", \"passNumber\": 2, \"speed\": 58, "
    "\"rope\": \"11.25\", \"score\": \"3.00 @ 58 / 11.25\", \"athleteDivision\": \"W3\", \"athleteEvent\": "
    "\"Slalom\", \"round\": 1}\n";
inline const std::string ZOE_SKIER_TEXT = "Announced Skier: Zo\xc3\xab Lef\xc3\xa8vre at 36mph 38Off";
inline const std::string ZOE_SCORE_TEXT =
    "Posted Score: Zo\xc3\xab Lef\xc3\xa8vre 3.00 @ 58 / 11.25 (for a total score of: 105.0) which is 1st place";
inline const std::string ZOE_BOARD_TEXT = "Leaderboard (W3):\n1. Lef\xc3\xa8vre, Zo\xc3\xab - 105.0";
// The event's leaderboard cache after the score, with LF line ends.
inline const std::string ZOE_LEADERBOARD_CACHE =
    "{\n    \"Slalom\": {\n        \"1\": {\n            \"W3\": {\n                "
    "\"Lef\\u00e8vre, Zo\\u00eb\": 105.0\n            }\n        }\n    }\n}";

}  // namespace tamsel::testing
