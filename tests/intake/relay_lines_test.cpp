// Every check of a legacy line, with the exact log texts it leaves and the
// action message it builds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render.h"
#include "core/text.h"
#include "intake/legacy_relay_lines.h"

namespace tamsel {
namespace {

using ::testing::Matcher;

// One row: the raw line as the receiver got it, the entries expected after the FROM LEGACY entry,
// and whether an action message comes back.
struct LineCase {
  const char* name;
  std::string line;
  std::vector<std::string> entries;  // after "FROM LEGACY"; an entry ending in "..." matches as a prefix
  bool handed_on;
};

// Builds the entry the test appends for an accepted line, with event EXCHANGE, source RelayServer,
// fixed skier fields and the given target and kind; the payload is inserted as given, so callers
// pass it already rendered, with single quotes.
std::string as_before(const std::string& target, const std::string& kind, const std::string& payload) {
  return "AS BEFORE:'message' : {'event': 'EXCHANGE', 'source': 'RelayServer', 'target': '" + target +
         "', 'command': 'zel_message', 'comment': 'Van_Trel', 'skierName': 'DoNotShow', 'skierPass': '', "
         "'skierSpeed': '', 'skierRope': '', 'zel_message': '" + kind + "', 'zel_payload': " + payload + "}";
}

// The entries of a line that passes the header checks, then `last`.
std::vector<std::string> parsed(const std::string& header, const std::string& json, const std::string& payload,
                                const std::string& last) {
  // Header and JSON are joined by ' : ' as the relay logs them after the split; the three middle
  // entries are the same for every kind, and only the last one differs between acceptance and a
  // reason for ignoring the line.
  return {"DID BEFORE:" + header + " : " + json, "Event Type - zelMessage: " + header,
          "Parsed Dict (zelMessage content): " + payload, last};
}

// A boatpath_position line at `position_json` and the payload as rendered.
LineCase boatpath(const char* name, const std::string& position_json, const std::string& position_rendered,
                  const std::string& fault) {
  // Adds a time because a boatpath_position payload without one is rejected, as
  // PositionWithoutTime shows.
  const std::string json = R"({"position": )" + position_json + R"(, "time": 1})";
  const std::string payload = "{'position': " + position_rendered + ", 'time': 1}";
  // The fault text is followed directly by the rendered payload, so OUTSIDE's trailing line feed
  // puts the payload on its own line within that entry.
  const std::string last = fault.empty() ? as_before("X", "boatpath_position", payload) : fault + payload;
  return {name, "X-boatpath_position: " + json, parsed("X-boatpath_position", json, payload, last), fault.empty()};
}

const std::string PASS_JSON = R"({"athleteName": "Doe, Jane", "passNumber": 2, "speed": 55.0, "rope": "13.00"})";
const std::string PASS_PAYLOAD = "{'athleteName': 'Doe, Jane', 'passNumber': 2, 'speed': 55.0, 'rope': '13.00'}";
// Both ends of the range are inside: -56.0 and -52 are handed on while -51.9 and -56.1 are not.
const std::string OUTSIDE = "Ignored boatpath_position outside -56/-52 range: \n";
const std::string INVALID_POSITION = "Ignored boatpath_position with invalid position: ";

// The expected texts pin down the order of checks and the conversions: JSON is parsed before the
// event type is checked (ConnectConfirmWithBadJson), the target ends at the first hyphen so
// A-B-pass_data has kind B-pass_data, a repeated key keeps its last value in its first place, a
// text position is trimmed and read as a number, 'NaN' passes the range check while '-inf' and
// true (as 1) fail it, and null, words and lists are invalid.
const LineCase LINE_CASES[] = {
    {"PassData", "KolbreckANN-pass_data: " + PASS_JSON,
     parsed("KolbreckANN-pass_data", PASS_JSON, PASS_PAYLOAD, as_before("KolbreckANN", "pass_data", PASS_PAYLOAD)),
     true},
    {"ScoringScore", R"(X-scoring_score: {"score": "3.00 @ 58 / 11.25"})",
     parsed("X-scoring_score", R"({"score": "3.00 @ 58 / 11.25"})", "{'score': '3.00 @ 58 / 11.25'}",
            as_before("X", "scoring_score", "{'score': '3.00 @ 58 / 11.25'}")),
     true},
    {"BoatpathData", R"(X-boatpath_data: {"driverId": 7})",
     parsed("X-boatpath_data", R"({"driverId": 7})", "{'driverId': 7}",
            as_before("X", "boatpath_data", "{'driverId': 7}")),
     true},
    {"HeaderPartsTrimmed", "  Lake A - pass_data :  {}  \t",
     parsed("Lake A - pass_data", "{}", "{}", as_before("Lake A", "pass_data", "{}")), true},
    {"ColonsInJsonAndRepeatedKey", R"(X-pass_data: {"time": "12:30", "a": 1, "time": "12:31"})",
     parsed("X-pass_data", R"({"time": "12:30", "a": 1, "time": "12:31"})", "{'time': '12:31', 'a': 1}",
            as_before("X", "pass_data", "{'time': '12:31', 'a': 1}")),
     true},
    {"EmptyTarget", "-pass_data: {}", parsed("-pass_data", "{}", "{}", as_before("", "pass_data", "{}")), true},
    {"NoColon", "no colon here", {"Failed to split message on colon: no colon here"}, false},
    {"BadJson", R"(X-pass_data: {"a": })", {R"(DID BEFORE:X-pass_data : {"a": })", "Failed to parse JSON: ..."}, false},
    // A number beyond any double is not JSON here: logged, and the connection reads on.
    {"NumberBeyondAnyDouble", R"(X-pass_data: {"a": 1e999})",
     {R"(DID BEFORE:X-pass_data : {"a": 1e999})",
      "Failed to parse JSON: [json.exception.parse_error.101] parse error: number overflow parsing '1e999'"},
     false},
    {"NestedDeeperThanTheLimit", "X-pass_data: " + std::string(501, '['),
     {"DID BEFORE:X-pass_data : " + std::string(501, '['),
      "Failed to parse JSON: [json.exception.parse_error.101] parse error at byte 501: nested deeper than 500 "
      "levels"},
     false},
    {"ConnectConfirm", R"(zelMonitor-connect_confirm: {"id": 1})",
     {R"(DID BEFORE:zelMonitor-connect_confirm : {"id": 1})", "Ignored event type: zelMonitor-connect_confirm"},
     false},
    {"ConnectConfirmWithBadJson", "connect_confirm: not json",
     {"DID BEFORE:connect_confirm : not json", "Failed to parse JSON: ..."}, false},
    {"NoHyphen", "pass_data: {}",
     {"DID BEFORE:pass_data : {}", "Ignored event without target separator: pass_data"}, false},
    {"KindWithHyphen", "A-B-pass_data: {}",
     parsed("A-B-pass_data", "{}", "{}", "Ignored unsupported ZEL message: B-pass_data"), false},
    {"StartList", R"(X-start_list: {"division": "OM"})",
     parsed("X-start_list", R"({"division": "OM"})", "{'division': 'OM'}", "Ignored unsupported ZEL message: start_list"),
     false},
    {"ListPayload", R"(X-pass_data: [1, "x"])",
     parsed("X-pass_data", R"([1, "x"])", "[1, 'x']", "Ignored payload because it is not a dictionary: [1, 'x']"),
     false},
    {"TextPayload", R"(X-pass_data: "just text")",
     parsed("X-pass_data", R"("just text")", "just text", "Ignored payload because it is not a dictionary: just text"),
     false},
    boatpath("PositionFirstEntry", "-56.0", "-56.0", ""),
    boatpath("PositionLastEntryWhole", "-52", "-52", ""),
    boatpath("PositionAsText", R"(" -54.5 ")", "' -54.5 '", ""),
    boatpath("PositionNotANumber", R"("NaN")", "'NaN'", ""),
    boatpath("PositionAbove", "-51.9", "-51.9", OUTSIDE),
    boatpath("PositionBelow", "-56.1", "-56.1", OUTSIDE),
    boatpath("PositionTrueIsOne", "true", "True", OUTSIDE),
    boatpath("PositionInfinite", R"("-inf")", "'-inf'", OUTSIDE),
    boatpath("PositionNull", "null", "None", INVALID_POSITION),
    boatpath("PositionWord", R"("near")", "'near'", INVALID_POSITION),
    boatpath("PositionList", "[-54]", "[-54]", INVALID_POSITION),
    {"PositionWithoutTime", R"(X-boatpath_position: {"position": -54.0})",
     parsed("X-boatpath_position", R"({"position": -54.0})", "{'position': -54.0}",
            "Ignored invalid boatpath_position: {'position': -54.0}"),
     false},
};

// Builds the complete expected sequence, led by the FROM LEGACY entry with the trimmed line; an
// entry ending in three dots becomes StartsWith on the text before them, so 'Failed to parse JSON:
// ...' accepts any parse message.
std::vector<Matcher<std::string>> matchers(const LineCase& line_case) {
  std::vector<Matcher<std::string>> out{"FROM LEGACY: " + trim_white_space(line_case.line)};
  for (const std::string& entry : line_case.entries) {
    if (entry.ends_with("...")) {
      out.push_back(::testing::StartsWith(entry.substr(0, entry.size() - 3)));
    } else {
      out.push_back(entry);
    }
  }
  return out;
}

class RelayLineChecks : public ::testing::TestWithParam<LineCase> {};

// The receiver hands the checks each line trimmed; the relay logs what they
// return and then "AS BEFORE" with the message of an accepted line.
TEST_P(RelayLineChecks, LogsEachStepAndHandsOnOnlyAcceptedLines) {
  const LineCase& line_case = GetParam();
  // HeaderPartsTrimmed shows that besides this outer trim the header, target and JSON are each
  // trimmed after the split, so 'Lake A - pass_data :  {}' yields target 'Lake A'.
  const LegacyLineVerdict verdict = check_legacy_line(trim_white_space(line_case.line));
  std::vector<std::string> entries = verdict.log_lines;
  // log_lines stop at the check's last verdict; the AS BEFORE entry is built here from the
  // rendered action message, the way the relay logs it.
  if (verdict.action_message) entries.push_back("AS BEFORE:'message' : " + render(*verdict.action_message));
  // ElementsAreArray demands the same count and order, so any extra or missing log line fails the
  // row.
  EXPECT_THAT(entries, ::testing::ElementsAreArray(matchers(line_case)));
  EXPECT_EQ(verdict.action_message.has_value(), line_case.handed_on);
}

// The lambda names each instance after its row's name field.
INSTANTIATE_TEST_SUITE_P(EveryCheck, RelayLineChecks, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace tamsel
