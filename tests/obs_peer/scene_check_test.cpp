// The Connections dialog's OBS check against the real OBS Studio of
// tests/peers/obs/run-obs-peer.sh: the six inputs of its collection found,
// removed ones named and created in the chosen scene (where an overlay update
// then reaches them, and which counts as on the program once the program
// scene shows it), an input of the wrong kind named and left alone. Each
// test leaves the collection as the other tests expect it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/obs_input_names.h"
#include "obs_peer_address.h"
#include "output/obs/obs_client.h"
#include "output/obs/obs_update.h"
#include "output/obs/obs_protocol.h"
#include "output/obs/obs_scene_check.h"
#include "support/child_program.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The runner's collection: one scene holding the six inputs.
constexpr const char* PEER_SCENE = "Overlay";
constexpr const char* OTHER_SCENE = "Backstage";
// The colour of the runner's panel.
constexpr long long PANEL_COLOUR = 4281558681LL;

std::vector<std::pair<std::string, InputFinding>> findings(const ObsSceneCheck& check) {
  std::vector<std::pair<std::string, InputFinding>> found;
  for (const OverlayInputCheck& input : check.inputs) found.emplace_back(input.name, input.finding);
  return found;
}

std::vector<std::string> scene_items(const std::string& scene) {
  std::vector<std::string> names;
  const Json list = obs_request(peer_obs(), "GetSceneItemList", {{"sceneName", scene}});
  for (const Json& item : list.at("sceneItems")) {
    names.push_back(item.value("sourceName", ""));
  }
  return names;
}

// OBS frees an input's name once the input is gone, which may take a moment
// after RemoveInput has answered.
void create_input_when_free(const Json& request) {
  EXPECT_TRUE(eventually(
      [&] {
        try {
          obs_request(peer_obs(), "CreateInput", request);
          return true;
        } catch (const ObsRequestRefused&) {
          return false;
        }
      }));
}

class RealObsSceneCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (peer_setting("OBS_PEER_HOST").empty()) GTEST_SKIP() << NO_PEER;
  }

  TempWorkDir dir_;
};

TEST_F(RealObsSceneCheck, FindsTheSixInputsAndTheKindsOfThisPlatform) {
  const ObsSceneCheck check = check_obs_scene(peer_obs());
  // OBS names the system it runs on: "windows", "macos", or the Linux distribution.
  EXPECT_EQ(check.platform, "debian");
  EXPECT_EQ(check.websocket_version.substr(0, 2), "5.");
  EXPECT_EQ(check.text_kind, "text_ft2_source_v2");
  EXPECT_EQ(check.colour_kind, "color_source_v3");
  EXPECT_THAT(check.scenes, Contains(PEER_SCENE));
  EXPECT_THAT(check.missing(), IsEmpty());
  for (const OverlayInputCheck& input : check.inputs) {
    EXPECT_EQ(input.finding, InputFinding::present) << input.name << " " << input.kind;
  }
}

TEST_F(RealObsSceneCheck, NamesRemovedInputsAndCreatesThemInTheChosenScene) {
  obs_request(peer_obs(), "CreateScene", {{"sceneName", OTHER_SCENE}});
  for (const char* input : {TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER}) {
    obs_request(peer_obs(), "RemoveInput", {{"inputName", input}});
  }
  ASSERT_TRUE(eventually([] { return check_obs_scene(peer_obs()).missing().size() == 2; }));
  EXPECT_THAT(check_obs_scene(peer_obs()).missing(), ElementsAre(TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER));

  const CreatedInputs created = create_missing_inputs(peer_obs(), OTHER_SCENE);
  EXPECT_THAT(created.created, ElementsAre(TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER));
  EXPECT_THAT(created.failed, IsEmpty());
  EXPECT_THAT(scene_items(OTHER_SCENE), ElementsAre(TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER));
  const ObsSceneCheck after = check_obs_scene(peer_obs());
  EXPECT_THAT(after.missing(), IsEmpty());
  // They are not on the program until the program scene shows their scene.
  EXPECT_EQ(after.current_scene, PEER_SCENE);
  EXPECT_THAT(after.off_program(), ElementsAre(TEXT_SOURCE_BOT, TEXT_SOURCE_ORDER));
  obs_request(peer_obs(), "CreateSceneItem", {{"sceneName", PEER_SCENE}, {"sourceName", OTHER_SCENE}});
  EXPECT_THAT(check_obs_scene(peer_obs()).off_program(), IsEmpty());

  // The announcer's own update reaches a created input.
  send_text_to_obs(peer_obs(), TEXT_SOURCE_BOT, "Jane Doe 3.00 @ 58 / 11.25", 36);
  const Json settings = obs_request(peer_obs(), "GetInputSettings", {{"inputName", TEXT_SOURCE_BOT}});
  EXPECT_EQ(settings.at("inputSettings").value("text", ""), "Jane Doe 3.00 @ 58 / 11.25");
  EXPECT_EQ(settings.value("inputKind", ""), "text_ft2_source_v2");
  // Nothing is missing now, so a second press creates nothing.
  EXPECT_THAT(create_missing_inputs(peer_obs(), OTHER_SCENE).created, IsEmpty());
}

TEST_F(RealObsSceneCheck, AnInputOfTheWrongKindIsNamedAndLeftAlone) {
  obs_request(peer_obs(), "RemoveInput", {{"inputName", TEXT_SOURCE_BOARD_COLOR}});
  create_input_when_free({{"sceneName", PEER_SCENE},
                          {"inputName", TEXT_SOURCE_BOARD_COLOR},
                          {"inputKind", "text_ft2_source_v2"},
                          {"inputSettings", {{"text", "not a panel"}}}});

  const ObsSceneCheck check = check_obs_scene(peer_obs());
  const auto& colour = check.inputs.back();
  EXPECT_EQ(colour.name, TEXT_SOURCE_BOARD_COLOR);
  EXPECT_EQ(colour.finding, InputFinding::other_kind);
  EXPECT_EQ(colour.kind, "text_ft2_source_v2");
  EXPECT_THAT(create_missing_inputs(peer_obs(), PEER_SCENE).created, IsEmpty());
  const Json kept = obs_request(peer_obs(), "GetInputSettings", {{"inputName", TEXT_SOURCE_BOARD_COLOR}});
  EXPECT_EQ(kept.value("inputKind", ""), "text_ft2_source_v2");
  EXPECT_EQ(kept.at("inputSettings").value("text", ""), "not a panel");

  // The runner's panel again, for the other tests.
  obs_request(peer_obs(), "RemoveInput", {{"inputName", TEXT_SOURCE_BOARD_COLOR}});
  create_input_when_free({{"sceneName", PEER_SCENE},
                          {"inputName", TEXT_SOURCE_BOARD_COLOR},
                          {"inputKind", "color_source_v3"},
                          {"inputSettings", {{"color", PANEL_COLOUR}, {"width", 150}, {"height", 30}}}});
  EXPECT_THAT(findings(check_obs_scene(peer_obs())).back(),
              ::testing::Pair(TEXT_SOURCE_BOARD_COLOR, InputFinding::present));
}

}  // namespace
}  // namespace tamsel::testing
