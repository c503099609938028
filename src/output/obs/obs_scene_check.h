#pragma once
// What the operator asks OBS Studio before a show: its version, whether the
// open scene collection holds the six inputs the announcer writes, each of
// the right kind, and the creation of the missing ones in a chosen scene.
// An input that exists is never changed or removed.
#include <string>
#include <vector>

#include "output/obs/obs_connection.h"

namespace tamsel {

enum class InputFinding { present, missing, other_kind };

struct OverlayInputCheck {
  std::string name;
  // A text input; otherwise the colour input.
  bool text = true;
  InputFinding finding = InputFinding::missing;
  // The kind OBS has the input as ("scene" or "group" for a scene or group
  // of that name, which keeps the name from being taken); empty when it is missing.
  std::string kind;
  // Shown on the program: an enabled item of the program scene, or of a
  // scene or group that it shows, at any depth.
  bool on_program = false;
};

struct ObsSceneCheck {
  std::string obs_version;
  std::string websocket_version;
  // The system OBS runs on as OBS names it: "windows", "macos", or a Linux
  // distribution ("debian", "ubuntu").
  std::string platform;
  // The six overlay inputs, in the order the announcer names them.
  std::vector<OverlayInputCheck> inputs;
  std::vector<std::string> scenes;
  std::string current_scene;
  // The kinds a missing input is created as: the text input of OBS's
  // platform and the colour source, in their newest versions.
  std::string text_kind;
  std::string colour_kind;

  std::vector<std::string> missing() const;
  // The inputs that are there, of the right kind, but not on the program.
  std::vector<std::string> off_program() const;
};

// At most this many scenes and groups are looked into.
inline constexpr std::size_t MAX_SCENES_LOOKED_INTO = 200;

// Asks OBS on one connection (GetVersion, GetInputList, GetSceneList,
// GetInputKindList), then what each scene holds (GetSceneItemList) and what
// each group among their items holds (GetGroupSceneItemList), one connection
// each. Throws ObsFailure naming the step that failed.
ObsSceneCheck check_obs_scene(const ObsConnection& connection);

struct CreatedInputs {
  std::vector<std::string> created;
  // One line per input that OBS refused to create, with its reason.
  std::vector<std::string> failed;
};

// Looks again, then creates each overlay input that is still missing in
// `scene` (text inputs empty, the colour panel 150 x 30). Throws ObsFailure
// when OBS cannot be reached or offers no kind for an input.
CreatedInputs create_missing_inputs(const ObsConnection& connection, const std::string& scene);

// Whether `kind`, versioned ("text_ft2_source_v2") or not, is one of OBS's
// text sources (FreeType or GDI+), or its colour source.
bool is_text_kind(const std::string& kind);
bool is_colour_kind(const std::string& kind);

}  // namespace tamsel
