#pragma once
// What the fake obs-websocket server answers, copied from the frames of a real
// OBS Studio 29 (obs-websocket 5.1.0): compact JSON, keys in alphabetical
// order, the real close codes, status codes and comments.
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json.h"

namespace tamsel::testing {

// The salt of the real server's recorded session; OBS keeps one salt while it runs.
inline constexpr const char* FAKE_OBS_SALT = "zN4na38WHM/lYX/Yb4b3jTez16TWcgyF4hJ/GptqGgY=";

struct ObsClose {
  int code = 0;
  std::string reason;
};

// base64 of 32 random bytes, like the challenge of each connection.
std::string random_challenge();

// The string a client must send for `password`, computed here on its own so
// that a fault in the client's computation shows.
std::string expected_authentication(const std::string& password, const std::string& challenge);

// The Hello; without a password the "authentication" object is left out.
std::string hello_frame(const std::string& challenge, bool authentication);

std::string identified_frame();

// Empty when `text` is a valid Identify; otherwise the close OBS sends.
std::variant<std::monostate, ObsClose> check_identify(std::string_view text, const std::string& password,
                                                      const std::string& challenge);

// The scene of the fake's collection, which holds every input.
inline constexpr const char* FAKE_OBS_SCENE = "Overlay";

struct FakeObsSceneItem {
  // An input, a scene or a group of the collection.
  std::string source;
  bool enabled = true;
};

struct FakeObsScene {
  std::string name;
  std::vector<FakeObsSceneItem> items;
  // A group: a scene that OBS lists only as an item of another.
  bool group = false;
};

// What the fake's OBS holds.
struct FakeObsCollection {
  std::vector<std::string> inputs;
  // None: the one scene FAKE_OBS_SCENE, holding every input, on the program.
  std::vector<FakeObsScene> scenes;
  // Empty: the first scene.
  std::string program_scene;
  std::string obs_version = "29.0.2";
};

// The RequestResponse to a request frame, or the close OBS sends instead.
// SetInputSettings succeeds on one of the inputs; GetVersion, GetInputList,
// GetSceneList, GetSceneItemList, GetGroupSceneItemList and GetInputKindList
// answer as OBS 29 on Debian does, with "MessageBoardColor" a colour source
// and every other input a text input; CreateInput adds a new input to the
// collection and to its scene, refused like OBS for a name that any source
// (a scene included) has. Any other request type is refused.
// `frame` is the request as read, parsed once by the server (a 29 KB board
// costs a parse of its own); undecodable_frame() is the answer to one that is no JSON.
std::variant<std::string, ObsClose> answer_request(const Json& frame, FakeObsCollection& collection);
ObsClose undecodable_frame(const std::exception& error);

// The RequestBatchResponse to a RequestBatch frame: each request answered as
// answer_request would, in order, none halting the others; or the close OBS
// sends instead.
std::variant<std::string, ObsClose> answer_batch(const Json& frame, FakeObsCollection& collection);

// Frames a client must pass over while it waits for its own response: an
// event, and a failed response to a request it never sent.
std::vector<std::string> noise_frames();

}  // namespace tamsel::testing
