/*
 * Inspects OBS's open scene collection for the six overlay inputs and creates the missing ones.
 * check_obs_scene sends four queries together, read_check turns their answers into an
 * ObsSceneCheck (versions, a finding per input, scene names, the newest text and colour kinds),
 * look_into fetches the items of every scene and then of every group found among them, and
 * read_program marks which inputs the program scene shows through nested scenes and groups.
 * create_missing_inputs runs the check again and sends one CreateInput per missing input,
 * collecting OBS's refusals per input while other failures propagate.
 */
#include "output/obs/obs_scene_check.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <map>
#include <set>

#include "core/obs_input_names.h"
#include "output/obs/obs_client.h"
#include "output/obs/obs_protocol.h"

namespace tamsel {

namespace {

// The text-source families OBS names on Windows and on other systems; either one counts as a text
// input.
constexpr const char* kTextFamilyWindows = "text_gdiplus";
constexpr const char* kTextFamilyElsewhere = "text_ft2_source";
constexpr const char* kColourFamily = "color_source";

// text false marks the one colour input, which needs a colour kind instead of a text kind.
struct OverlayInput {
  const char* name;
  bool text;
};

// This order becomes the order of ObsSceneCheck::inputs.
constexpr OverlayInput kOverlayInputs[] = {
    {TEXT_SOURCE_EVENT, true},  {TEXT_SOURCE_MID, true},   {TEXT_SOURCE_BOT, true},
    {TEXT_SOURCE_BOARD, true},  {TEXT_SOURCE_ORDER, true}, {TEXT_SOURCE_BOARD_COLOR, false},
};

// "text_ft2_source_v2" -> family "text_ft2_source", version 2; no suffix is version 1.
struct KindName {
  std::string family;
  int version = 1;
};

// Only a suffix made entirely of digits after the last "_v" counts: "text_ft2_source_v2" gives
// text_ft2_source version 2, while "foo_v" and "foo_v2x" stay whole with version 1.
KindName split_kind(const std::string& kind) {
  const std::size_t mark = kind.rfind("_v");
  if (mark != std::string::npos && mark + 2 < kind.size()) {
    int version = 0;
    const char* first = kind.data() + mark + 2;
    const char* last = kind.data() + kind.size();
    const auto [end, error] = std::from_chars(first, last, version);
    if (error == std::errc() && end == last) return {kind.substr(0, mark), version};
  }
  return {kind, 1};
}

// The elements of array[key] that are objects; none when it is missing.
std::vector<Json> objects_in(const Json& data, const char* key) {
  std::vector<Json> objects;
  const auto found = data.find(key);
  if (found == data.end() || !found->is_array()) return objects;
  for (const Json& element : *found) {
    if (element.is_object()) objects.push_back(element);
  }
  return objects;
}

// The newest kind of `family` that OBS offers; empty when it offers none.
std::string newest_kind(const Json& kind_list, const std::string& family) {
  std::string newest;
  // A kind must have a version above 0 to be chosen; with text_ft2_source (version 1) and
  // text_ft2_source_v2 offered, the _v2 kind wins.
  int newest_version = 0;
  const auto found = kind_list.find("inputKinds");
  if (found == kind_list.end() || !found->is_array()) return newest;
  for (const Json& kind : *found) {
    if (!kind.is_string()) continue;
    const KindName name = split_kind(kind.get<std::string>());
    if (name.family == family && name.version > newest_version) {
      newest = kind.get<std::string>();
      newest_version = name.version;
    }
  }
  return newest;
}

ObsSceneCheck read_check(const std::vector<Json>& answers) {
  // The answers follow the request order in check_obs_scene; at() throws if fewer came back.
  const Json& version = answers.at(0);
  const Json& input_list = answers.at(1);
  const Json& scene_list = answers.at(2);
  const Json& kind_list = answers.at(3);

  ObsSceneCheck check;
  check.obs_version = text_member(version, "obsVersion");
  check.websocket_version = text_member(version, "obsWebSocketVersion");
  check.platform = text_member(version, "platform");
  // Every platform other than "windows" gets the FreeType family.
  check.text_kind = newest_kind(kind_list, check.platform == "windows" ? kTextFamilyWindows : kTextFamilyElsewhere);
  check.colour_kind = newest_kind(kind_list, kColourFamily);

  const std::vector<Json> inputs = objects_in(input_list, "inputs");
  for (const OverlayInput& wanted : kOverlayInputs) {
    OverlayInputCheck found{wanted.name, wanted.text, InputFinding::missing, ""};
    // Only the first input with the wanted name is examined; a wrong kind is kept as other_kind
    // together with the kind OBS reports.
    for (const Json& input : inputs) {
      if (text_member(input, "inputName") != wanted.name) continue;
      found.kind = text_member(input, "inputKind");
      const bool right = wanted.text ? is_text_kind(found.kind) : is_colour_kind(found.kind);
      found.finding = right ? InputFinding::present : InputFinding::other_kind;
      break;
    }
    check.inputs.push_back(std::move(found));
  }
  for (const Json& scene : objects_in(scene_list, "scenes")) {
    const std::string name = text_member(scene, "sceneName");
    // Scenes without a name are left out, so they are never looked into.
    if (!name.empty()) check.scenes.push_back(name);
  }
  // Empty when OBS names no program scene, which read_program treats as every input being on the
  // program.
  check.current_scene = text_member(scene_list, "currentProgramSceneName");
  return check;
}

// Scene or group name -> its scene items.
using SceneItems = std::map<std::string, std::vector<Json>>;

// Asks `type` for each of `names` on one connection.
void look_into(const ObsConnection& connection, const char* type, const std::vector<std::string>& names,
               SceneItems& items) {
  std::vector<ObsRequest> requests;
  for (const std::string& name : names) {
    // The cap counts what is already fetched plus what is queued, so the scene pass and the group
    // pass together look into at most MAX_SCENES_LOOKED_INTO; names beyond it get no entry and
    // count as holding nothing.
    if (items.size() + requests.size() >= MAX_SCENES_LOOKED_INTO) break;
    requests.push_back(ObsRequest{type, {{"sceneName", name}}});
  }
  if (requests.empty()) return;
  // All lookups share one obs_requests call; a refused one throws and discards the answers before
  // it.
  const std::vector<Json> answers = obs_requests(connection, requests);
  // The requests were built from the first answers.size() names in order, so names[at] keys the
  // right answer.
  for (std::size_t at = 0; at < answers.size(); ++at) items[names[at]] = objects_in(answers[at], "sceneItems");
}

bool is_group(const Json& item) {
  const auto found = item.find("isGroup");
  // Only a boolean true counts; a missing or non-boolean isGroup means not a group.
  return found != item.end() && found->is_boolean() && found->get<bool>();
}

// The names of the sources shown on the program: the enabled items of the
// program scene and, within each enabled scene or group item, its own.
std::set<std::string> shown_on_program(const std::string& program, const SceneItems& items) {
  std::set<std::string> shown;
  // visited stops cycles and repeats: a scene shown twice is expanded once.
  std::set<std::string> visited{program};
  std::deque<std::string> scenes{program};
  while (!scenes.empty()) {
    const auto found = items.find(scenes.front());
    scenes.pop_front();
    if (found == items.end()) continue;
    for (const Json& item : found->second) {
      const auto enabled = item.find("sceneItemEnabled");
      // Only an explicit false hides an item; a missing or non-boolean flag counts as enabled.
      if (enabled != item.end() && enabled->is_boolean() && !enabled->get<bool>()) continue;
      const std::string name = text_member(item, "sourceName");
      // Every enabled item counts as shown and is queued; a name that is no scene or group finds
      // no entry in items and ends there.
      shown.insert(name);
      if (visited.insert(name).second) scenes.push_back(name);
    }
  }
  return shown;
}

// Marks each input shown on the program, and each missing one whose name a
// scene or a group has (OBS refuses to create an input of that name).
void read_program(ObsSceneCheck& check, const SceneItems& items) {
  const std::set<std::string> shown = shown_on_program(check.current_scene, items);
  std::map<std::string, std::string> other_sources;
  // emplace keeps the first entry, so a scene wins over a group of the same name.
  for (const std::string& scene : check.scenes) other_sources.emplace(scene, "scene");
  for (const auto& [scene, listed] : items) {
    for (const Json& item : listed) {
      if (is_group(item)) other_sources.emplace(text_member(item, "sourceName"), "group");
    }
  }
  for (OverlayInputCheck& input : check.inputs) {
    // With no program scene known, every input counts as on the program, so off_program reports
    // nothing.
    input.on_program = check.current_scene.empty() || shown.contains(input.name);
    const auto other = other_sources.find(input.name);
    // Only a missing input is reclassified; one that exists keeps its finding even when a scene or
    // group shares its name.
    if (input.finding == InputFinding::missing && other != other_sources.end()) {
      input.finding = InputFinding::other_kind;
      input.kind = other->second;
    }
  }
}

Json new_input_settings(bool text) {
  if (text) return Json{{"text", ""}};
  // The colour source gets a size of 150 by 30, as it is created with no other settings.
  return Json{{"width", 150}, {"height", 30}};
}

}  // namespace

std::vector<std::string> ObsSceneCheck::missing() const {
  std::vector<std::string> names;
  for (const OverlayInputCheck& input : inputs) {
    if (input.finding == InputFinding::missing) names.push_back(input.name);
  }
  return names;
}

std::vector<std::string> ObsSceneCheck::off_program() const {
  std::vector<std::string> names;
  for (const OverlayInputCheck& input : inputs) {
    // Missing and other_kind inputs are left out: only a present input can be reported as off the
    // program.
    if (input.finding == InputFinding::present && !input.on_program) names.push_back(input.name);
  }
  return names;
}

bool is_text_kind(const std::string& kind) {
  const std::string family = split_kind(kind).family;
  // Both families are accepted whatever platform OBS reports.
  return family == kTextFamilyWindows || family == kTextFamilyElsewhere;
}

bool is_colour_kind(const std::string& kind) { return split_kind(kind).family == kColourFamily; }

ObsSceneCheck check_obs_scene(const ObsConnection& connection) {
  // The four queries go as one obs_requests call in the order read_check indexes them;
  // "unversioned" false asks for kind names with their version suffixes, which newest_kind
  // compares.
  ObsSceneCheck check = read_check(obs_requests(connection, {ObsRequest{"GetVersion"}, ObsRequest{"GetInputList"},
                                                             ObsRequest{"GetSceneList"},
                                                             ObsRequest{"GetInputKindList", {{"unversioned", false}}}}));
  SceneItems items;
  look_into(connection, "GetSceneItemList", check.scenes, items);
  std::vector<std::string> groups;
  for (const auto& [scene, listed] : items) {
    for (const Json& item : listed) {
      const std::string name = text_member(item, "sourceName");
      // Groups are collected only from the scene items fetched above, each name once and never
      // when items already holds that name.
      if (is_group(item) && !items.contains(name) && std::ranges::find(groups, name) == groups.end()) {
        groups.push_back(name);
      }
    }
  }
  look_into(connection, "GetGroupSceneItemList", groups, items);
  read_program(check, items);
  return check;
}

CreatedInputs create_missing_inputs(const ObsConnection& connection, const std::string& scene) {
  // Looks again right before creating, so an input made since an earlier check is not created
  // twice.
  const ObsSceneCheck check = check_obs_scene(connection);
  CreatedInputs result;
  for (const OverlayInputCheck& input : check.inputs) {
    if (input.finding != InputFinding::missing) continue;
    const std::string& kind = input.text ? check.text_kind : check.colour_kind;
    // Throws for the whole call and ends the loop; inputs created before it stay created.
    if (kind.empty()) {
      throw ObsFailure("OBS offers no " + std::string(input.text ? "text" : "colour") + " input kind to create " +
                       input.name + " with");
    }
    try {
      // sceneItemEnabled true makes the new input visible in `scene` at once.
      obs_request(connection, "CreateInput",
                  {{"sceneName", scene},
                   {"inputName", input.name},
                   {"inputKind", kind},
                   {"inputSettings", new_input_settings(input.text)},
                   {"sceneItemEnabled", true}});
      result.created.push_back(input.name);
    } catch (const ObsRequestRefused& refusal) {
      result.failed.push_back(input.name + ": " + refusal.what());
    }
  }
  return result;
}

}  // namespace tamsel
