/*
 * Builds the text frames of an obs-websocket 5 server and decides how it answers a client. It
 * produces the Hello and Identified frames, checks an Identify and its SHA-256 authentication
 * string, and answers single requests and batches. Requests run against a FakeObsCollection owned
 * by the caller. The first request fills in a default scene and CreateInput adds to it, so an
 * answer depends on earlier calls. Each frame is built as SortedJson and dumped compactly. A
 * refusal comes back as an ObsClose holding a close code and reason instead of a frame.
 */
#include "peers/fake_obs_replies.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tamsel::testing {

namespace {

// std::map underneath: keys come out in alphabetical order, as OBS writes them.
using SortedJson = nlohmann::json;

std::string base64(const unsigned char* bytes, std::size_t size) {
  // EVP_EncodeBlock writes four characters per started group of three bytes, plus a terminating
  // NUL. For 32 bytes that is 4*11+1 = 45 bytes of room, and the returned length of 44 drops the
  // NUL.
  std::string encoded(4 * ((size + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), bytes, static_cast<int>(size));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

std::string digest_base64(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // Throws rather than returning a partial digest, so a failed hash can never compare equal to a
  // client's string.
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return base64(digest, size);
}

std::string status_frame(const SortedJson& request, const SortedJson& status) {
  // requestId is read with at(), which throws when it is absent. answer_request checks for it
  // first, and answer_batch fills in an empty one. A missing requestType becomes an empty string.
  return SortedJson{{"op", 7},
                    {"d",
                     {{"requestId", request.at("requestId")},
                      {"requestStatus", status},
                      {"requestType", request.value("requestType", "")}}}}
      .dump();
}

std::string failure_frame(const SortedJson& request, int code, const std::string& comment) {
  return status_frame(request, {{"code", code}, {"comment", comment}, {"result", false}});
}

// Close code 4002 with the parser's own message appended, for any text that does not parse.
ObsClose not_json(const std::exception& error) { return {4002, std::string("Unable to decode Json: ") + error.what()}; }

}  // namespace

std::string random_challenge() {
  unsigned char bytes[32];
  // 32 random bytes encode to a 44-character challenge, and the encoding is different for each
  // connection.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  return base64(bytes, sizeof bytes);
}

std::string expected_authentication(const std::string& password, const std::string& challenge) {
  // Two rounds: SHA-256 of password plus salt, base64-encoded; then SHA-256 of that text plus the
  // challenge, base64-encoded again.
  return digest_base64(digest_base64(password + FAKE_OBS_SALT) + challenge);
}

std::string hello_frame(const std::string& challenge, bool authentication) {
  SortedJson data = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
  // Without the flag the Hello has only the two version fields, which tells the client to send no
  // authentication.
  if (authentication) data["authentication"] = {{"challenge", challenge}, {"salt", FAKE_OBS_SALT}};
  return SortedJson{{"op", 0}, {"d", data}}.dump();
}

std::string identified_frame() { return SortedJson{{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}}.dump(); }

std::variant<std::monostate, ObsClose> check_identify(std::string_view text, const std::string& password,
                                                      const std::string& challenge) {
  SortedJson frame;
  // The checks run in order and the first failure decides the close code. Bad JSON gives 4002,
  // anything but an op-1 object gives 4007, a missing rpcVersion gives 4003, and a version other
  // than 1 gives 4010. Only then is authentication looked at.
  try {
    frame = SortedJson::parse(text);
  } catch (const std::exception& error) {
    return not_json(error);
  }
  if (!frame.is_object() || frame.value("op", -1) != 1) {
    return ObsClose{4007, "You attempted to send a non-Identify message while not identified."};
  }
  const SortedJson data = frame.value("d", SortedJson::object());
  if (!data.contains("rpcVersion")) return ObsClose{4003, "Your payload's data is missing an `rpcVersion`."};
  if (data["rpcVersion"] != 1) return ObsClose{4010, "Your requested RPC version is not supported by this server."};
  // With no password set, any authentication field the client sent is ignored.
  if (password.empty()) return std::monostate{};
  if (!data.contains("authentication") || !data["authentication"].is_string()) {
    return ObsClose{4009,
                    "Your payload's data is missing an `authentication` string, however authentication is required."};
  }
  // Missing, non-string and wrong strings all close with 4009, but with different reasons.
  if (data["authentication"] != expected_authentication(password, challenge)) {
    return ObsClose{4009, "Authentication failed."};
  }
  return std::monostate{};
}

namespace {

std::string input_kind(const std::string& name) {
  // Only this exact name is a colour source; every other name is a text input, including inputs
  // created later by CreateInput.
  return name == "MessageBoardColor" ? "color_source_v3" : "text_ft2_source_v2";
}

std::string success_frame(const SortedJson& request, const SortedJson& response_data) {
  // Builds the status frame, then parses it back to add responseData. SortedJson keeps the added
  // key in alphabetical order.
  SortedJson frame = SortedJson::parse(status_frame(request, {{"code", 100}, {"result", true}}));
  frame["d"]["responseData"] = response_data;
  return frame.dump();
}

const FakeObsScene* scene_named(const std::vector<FakeObsScene>& scenes, const std::string& name) {
  // Returns the first scene with that name, or null. The pointer stays valid only while the vector
  // is not resized.
  for (const FakeObsScene& scene : scenes) {
    if (scene.name == name) return &scene;
  }
  return nullptr;
}

// The scene items of `scene` as GetSceneItemList lists them.
SortedJson scene_items(const FakeObsScene& scene, const std::vector<FakeObsScene>& scenes) {
  SortedJson items = SortedJson::array();
  for (const FakeObsSceneItem& item : scene.items) {
    const FakeObsScene* nested = scene_named(scenes, item.source);
    // Ids are 1-based and indexes 0-based, both taken from the item's position: the third item
    // gets sceneItemId 3 and sceneItemIndex 2. A source that names a scene is listed as a scene
    // with a null inputKind; any other source is listed as an input with a null isGroup.
    SortedJson listed = {{"sceneItemEnabled", item.enabled},
                         {"sceneItemId", items.size() + 1},
                         {"sceneItemIndex", items.size()},
                         {"sourceName", item.source}};
    if (nested != nullptr) {
      listed["inputKind"] = nullptr;
      listed["isGroup"] = nested->group;
      listed["sourceType"] = "OBS_SOURCE_TYPE_SCENE";
    } else {
      listed["inputKind"] = input_kind(item.source);
      listed["isGroup"] = nullptr;
      listed["sourceType"] = "OBS_SOURCE_TYPE_INPUT";
    }
    items.push_back(listed);
  }
  return items;
}

// The read-only requests of a scene check, and CreateInput; none when `type` is another.
std::optional<std::string> answer_scene_request(const SortedJson& request, FakeObsCollection& collection) {
  const std::string type = request.value("requestType", "");
  std::vector<std::string>& inputs = collection.inputs;
  // Runs on every request, including SetInputSettings. The first request turns an empty scene list
  // into FAKE_OBS_SCENE holding each input, so scenes is never empty afterwards and scenes.front()
  // below has an element.
  if (collection.scenes.empty()) {
    collection.scenes.push_back({FAKE_OBS_SCENE, {}, false});
    for (const std::string& name : inputs) collection.scenes.back().items.push_back({name});
  }
  std::vector<FakeObsScene>& scenes = collection.scenes;
  const SortedJson data = request.value("requestData", SortedJson::object());
  if (type == "GetVersion") {
    // Every field is fixed except obs_version, which comes from the collection.
    return success_frame(request, {{"obsVersion", collection.obs_version},
                                   {"obsWebSocketVersion", "5.1.0"},
                                   {"platform", "debian"},
                                   {"platformDescription", "Debian GNU/Linux 12 (bookworm)"},
                                   {"rpcVersion", 1}});
  }
  if (type == "GetInputList") {
    SortedJson list = SortedJson::array();
    for (const std::string& name : inputs) {
      list.push_back({{"inputKind", input_kind(name)}, {"inputName", name}, {"unversionedInputKind", ""}});
    }
    return success_frame(request, {{"inputs", list}});
  }
  if (type == "GetSceneList") {
    SortedJson listed = SortedJson::array();
    for (const FakeObsScene& scene : scenes) {
      // Groups are left out, and sceneIndex counts only listed scenes. With scenes A, group G and
      // B, A gets index 0 and B gets index 1.
      if (!scene.group) listed.push_back({{"sceneIndex", listed.size()}, {"sceneName", scene.name}});
    }
    const std::string program = collection.program_scene.empty() ? scenes.front().name : collection.program_scene;
    return success_frame(request,
                         {{"currentPreviewSceneName", nullptr}, {"currentProgramSceneName", program}, {"scenes", listed}});
  }
  if (type == "GetSceneItemList" || type == "GetGroupSceneItemList") {
    const std::string name = data.value("sceneName", "");
    const FakeObsScene* scene = scene_named(scenes, name);
    // An unknown name fails with 600. A group asked for with GetSceneItemList, or a scene asked
    // for with GetGroupSceneItemList, fails with 602.
    if (scene == nullptr) return failure_frame(request, 600, "No source was found by the name of `" + name + "`.");
    if (scene->group != (type == "GetGroupSceneItemList")) {
      return failure_frame(request, 602, scene->group ? "The specified source is not a scene. (Is group)"
                                                      : "The specified source is not a group. (Is scene)");
    }
    return success_frame(request, {{"sceneItems", scene_items(*scene, scenes)}});
  }
  if (type == "GetInputKindList") {
    return success_frame(request, {{"inputKinds", {"color_source_v3", "text_ft2_source_v2", "image_source"}}});
  }
  if (type == "CreateInput") {
    const std::string name = data.value("inputName", "");
    // A name already held by an input or by any scene, groups included, is refused with 601 before
    // the target scene is looked up.
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end() || scene_named(scenes, name) != nullptr) {
      return failure_frame(request, 601, "A source already exists by that input name.");
    }
    auto target = std::find_if(scenes.begin(), scenes.end(), [&](const FakeObsScene& scene) {
      // Only a non-group scene can receive the new input.
      return !scene.group && scene.name == data.value("sceneName", "");
    });
    if (target == scenes.end()) {
      return failure_frame(request, 600, "No source was found by the name of `" + data.value("sceneName", "") + "`.");
    }
    // The input goes both into the input list and, as an item, into the target scene. Later
    // GetInputList and SetInputSettings requests therefore see it.
    inputs.push_back(name);
    target->items.push_back({name});
    // The new item is last, so its id is the new item count, the same 1-based id scene_items gives
    // it. Appending to a scene of 6 items answers 7.
    return success_frame(request, {{"sceneItemId", target->items.size()}});
  }
  // No answer here tells answer_request to handle the frame as SetInputSettings or refuse it.
  return std::nullopt;
}

}  // namespace

ObsClose undecodable_frame(const std::exception& error) { return not_json(error); }

std::variant<std::string, ObsClose> answer_request(const Json& frame, FakeObsCollection& collection) {
  std::vector<std::string>& inputs = collection.inputs;
  // A frame that is not an object is treated as an empty request, so it gets the missing-requestId
  // close.
  const SortedJson request = frame.is_object() ? SortedJson(frame.value("d", Json::object())) : SortedJson::object();
  // The requestId check comes before every other check, so a request without an id closes the
  // connection instead of getting a failed status.
  if (!request.contains("requestId")) return ObsClose{4003, "Your payload data is missing a `requestId`."};
  if (auto answer = answer_scene_request(request, collection)) return *std::move(answer);
  if (request.value("requestType", "") != "SetInputSettings") {
    // Any request type not answered above, and not SetInputSettings, fails with 204.
    return failure_frame(request, 204, "Your request type is not valid.");
  }
  const SortedJson data = request.value("requestData", SortedJson::object());
  // The failures follow a fixed order: a missing field gives 300, a non-object inputSettings or a
  // non-boolean overlay gives 401, and an unknown input gives 600.
  for (const char* field : {"inputName", "inputSettings"}) {
    if (!data.contains(field)) {
      return failure_frame(request, 300, std::string("Your request is missing the `") + field + "` field.");
    }
  }
  if (!data["inputSettings"].is_object()) {
    return failure_frame(request, 401, "The field value of `inputSettings` must be an object.");
  }
  if (data.contains("overlay") && !data["overlay"].is_boolean()) {
    return failure_frame(request, 401, "The field value of `overlay` must be boolean.");
  }
  // A non-string inputName is looked up as an empty name.
  const std::string name = data["inputName"].is_string() ? data["inputName"].get<std::string>() : "";
  if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) {
    return failure_frame(request, 600, "No source was found by the name of `" + name + "`.");
  }
  // Success carries no responseData.
  return status_frame(request, {{"code", 100}, {"result", true}});
}

std::variant<std::string, ObsClose> answer_batch(const Json& frame, FakeObsCollection& collection) {
  // Only the batch's own requestId is required; a batch without one closes with 4003 before any
  // request runs.
  const Json data = frame.value("d", Json::object());
  if (!data.contains("requestId")) return ObsClose{4003, "Your payload data is missing a `requestId`."};
  const Json requests = data.value("requests", Json::array());
  SortedJson results = SortedJson::array();
  for (const Json& request : requests) {
    // A request of a batch needs no id of its own; its result carries one only when it had one.
    Json single = {{"op", 6}, {"d", request}};
    if (!request.contains("requestId")) single["d"]["requestId"] = "";
    auto answer = answer_request(single, collection);
    // A close for any one request ends the whole batch with that close and no results.
    if (auto* refusal = std::get_if<ObsClose>(&answer)) return *refusal;
    SortedJson result = SortedJson::parse(std::get<std::string>(answer))["d"];
    if (!request.contains("requestId")) result.erase("requestId");
    results.push_back(std::move(result));
  }
  // Results keep the order of the requests.
  return SortedJson{{"op", 9}, {"d", {{"requestId", SortedJson(data["requestId"])}, {"results", results}}}}.dump();
}

std::vector<std::string> noise_frames() {
  // Both frames carry ids and types that a client matching responses by requestId must skip.
  const SortedJson foreign = {{"requestId", "not-yours"}, {"requestType", "SetInputSettings"}};
  return {SortedJson{{"op", 5},
                     {"d", {{"eventData", SortedJson::object()}, {"eventIntent", 8}, {"eventType", "InputSettingsChanged"}}}}
              .dump(),
          failure_frame(foreign, 600, "No source was found by the name of `NotYours`.")};
}

}  // namespace tamsel::testing
