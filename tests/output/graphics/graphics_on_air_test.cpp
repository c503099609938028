// The on-air state of the broadcast graphics: what the feed makes of the
// OBS texts, the numbered changes a page is sent (the newest of a graphic
// while the page is behind, never one twice), the operator's modes and the
// theme.
#include "output/graphics/graphics_on_air.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/obs_input_names.h"
#include "output/graphics/graphics_feed.h"

namespace tamsel {
namespace {

using ::testing::ElementsAre;

// Builds the whole state message that a page which has seen nothing yet would get, starting from a
// zero-initialised SentNumbers, so a test can read what is on air at this moment.
Json state_of(const GraphicsOnAir& on_air) {
  SentNumbers sent{};
  return Json::parse(on_air.state_message(sent));
}

// Every message a page that has seen `sent` gets now, in order.
std::vector<Json> messages_after(const GraphicsOnAir& on_air, SentNumbers& sent) {
  // next_message is called again and again, with sent updated by reference, until it returns an
  // empty optional; each message it returns is parsed and kept in the order it came.
  std::vector<Json> messages;
  // Passed to every call of next_message; this helper never reads the value that comes back in it.
  std::uint64_t number = 0;
  while (auto message = on_air.next_message(sent, number)) messages.push_back(Json::parse(*message));
  return messages;
}

// Each OBS text is split at its leading "Label: " into a label and the text after it, so
// "Announced Skier: Jane Doe at 36mph 38Off" gives the label "Announced Skier" and the text "Jane
// Doe at 36mph 38Off"; a board's first line becomes its heading and every later line becomes a
// row.
TEST(GraphicsFeed, OBSTextsBecomeFieldsInTheSameWords) {
  GraphicsOnAir on_air("run", "light");
  GraphicsFeed feed(on_air);
  feed.obs_text(TEXT_SOURCE_MID, "Announced Skier: Jane Doe at 36mph 38Off");
  feed.obs_text(TEXT_SOURCE_BOT,
                "Posted Score: Jane Doe 3.00 @ 58 / 11.25 (for a total score of: 105.0) which is 1st place");
  feed.obs_text(TEXT_SOURCE_BOARD, "Leaderboard (W3):\n1. Doe, Jane - 105.0\n2. Roe, Ann - 99.0");
  // This text uses CR LF line endings, yet the rows expected at 245 carry no "\r", so line breaks
  // of either kind split the rows the same way.
  feed.obs_text(TEXT_SOURCE_ORDER, "RunningOrder (W3):\n1. Doe, Jane\r\n2. Roe, Ann");
  feed.obs_text(TEXT_SOURCE_EVENT, "26U042");
  // The lake comes from its own call, not from an OBS text, and is joined with the event ID in the
  // event graphic's fields.
  feed.lake("Kolbreck Lake");
  const Json graphics = state_of(on_air)["graphics"];
  EXPECT_EQ(graphics["skier"]["fields"], (Json{{"label", "Announced Skier"}, {"text", "Jane Doe at 36mph 38Off"}}));
  EXPECT_EQ(graphics["score"]["fields"]["text"],
            "Jane Doe 3.00 @ 58 / 11.25 (for a total score of: 105.0) which is 1st place");
  EXPECT_EQ(graphics["board"]["fields"],
            (Json{{"heading", "Leaderboard (W3):"}, {"rows", {"1. Doe, Jane - 105.0", "2. Roe, Ann - 99.0"}}}));
  EXPECT_EQ(graphics["order"]["fields"]["rows"], (Json{"1. Doe, Jane", "2. Roe, Ann"}));
  EXPECT_EQ(graphics["event"]["fields"], (Json{{"eventId", "26U042"}, {"lake", "Kolbreck Lake"}}));
  // Every graphic that was given a text is visible.
  for (const auto& [name, graphic] : graphics.items()) EXPECT_TRUE(graphic["visible"]) << name;
}

TEST(GraphicsFeed, BlankTextsTakeTheGraphicsOffTheAir) {
  GraphicsOnAir on_air("run", "light");
  GraphicsFeed feed(on_air);
  feed.obs_text(TEXT_SOURCE_BOARD, "Leaderboard (W3):\n1. Doe, Jane - 105.0");
  feed.obs_text(TEXT_SOURCE_MID, "Announced Skier: Jane Doe at 36mph 38Off");
  feed.obs_text(TEXT_SOURCE_EVENT, "26U042");
  // Start-up's blanks, and Re-init to an entry without an event ID.
  feed.obs_text(TEXT_SOURCE_BOARD, "");
  feed.obs_text(TEXT_SOURCE_MID, "");
  feed.obs_text(TEXT_SOURCE_EVENT, "");
  // A lake given after the event ID was blanked does not by itself put the event graphic back on
  // the air.
  feed.lake("Kolbreck Lake");
  const Json graphics = state_of(on_air)["graphics"];
  for (const auto& [name, graphic] : graphics.items()) EXPECT_FALSE(graphic["visible"]) << name;
}

// The state message covers every change fed before it, so it carries seq 1 and no update follows
// for the same change; later changes get seq 2 and 3 in the order they were fed.
TEST(GraphicsOnAir, StateFirstThenEachChangeOnceInOrder) {
  GraphicsOnAir on_air("run-1", "light");
  on_air.feed(Graphic::skier, Json{{"text", "Jane"}});
  SentNumbers sent{};
  const Json state = Json::parse(on_air.state_message(sent));
  EXPECT_EQ(state["type"], "state");
  EXPECT_EQ(state["run"], "run-1");
  EXPECT_EQ(state["seq"], 1);
  EXPECT_TRUE(messages_after(on_air, sent).empty()) << "the state covers the change before it";

  on_air.feed(Graphic::score, Json{{"text", "3.00"}});
  on_air.feed(Graphic::skier, Json{{"text", "Ann"}});
  const auto messages = messages_after(on_air, sent);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["graphic"], "score");
  EXPECT_EQ(messages[0]["seq"], 2);
  EXPECT_EQ(messages[1]["graphic"], "skier");
  EXPECT_EQ(messages[1]["seq"], 3);
  EXPECT_EQ(messages[1]["fields"]["text"], "Ann");
}

// Two hundred changes to one graphic come to a page that is behind as a single update with the
// newest fields and seq 200, followed by the board's update.
TEST(GraphicsOnAir, APageBehindGetsOnlyTheNewestOfEachGraphic) {
  GraphicsOnAir on_air("run", "light");
  SentNumbers sent{};
  on_air.state_message(sent);
  for (int i = 1; i <= 200; ++i) on_air.feed(Graphic::skier, Json{{"text", "skier " + std::to_string(i)}});
  on_air.feed(Graphic::board, Json{{"heading", "Leaderboard (W3):"}});
  const auto messages = messages_after(on_air, sent);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["fields"]["text"], "skier 200");
  EXPECT_EQ(messages[0]["seq"], 200);
  EXPECT_EQ(messages[1]["graphic"], "board");
}

// Feeding fields equal to those already on air neither calls the change callback nor uses up a new
// number, so last_number stays at 1.
TEST(GraphicsOnAir, TheSameFieldsAgainChangeNothing) {
  GraphicsOnAir on_air("run", "light");
  int told = 0;
  on_air.on_change([&told] { ++told; });
  on_air.feed(Graphic::score, Json{{"text", "3.00"}});
  on_air.feed(Graphic::score, Json{{"text", "3.00"}});
  EXPECT_EQ(told, 1);
  EXPECT_EQ(on_air.last_number(), 1u);
}

// Hold keeps "Jane" on air while "Ann" arrives; hide takes the graphic off, and a feed during hide
// leaves it off. Going back to automatic shows "Eve", the newest fields, even though they arrived
// while the graphic was hidden.
TEST(GraphicsOnAir, HoldKeepsWhatIsOnAirHideTakesItOffAutoShowsTheNewest) {
  GraphicsOnAir on_air("run", "light");
  on_air.feed(Graphic::skier, Json{{"text", "Jane"}});
  on_air.set_mode(Graphic::skier, GraphicMode::hold);
  on_air.feed(Graphic::skier, Json{{"text", "Ann"}});
  EXPECT_EQ(state_of(on_air)["graphics"]["skier"]["fields"]["text"], "Jane");
  on_air.set_mode(Graphic::skier, GraphicMode::hide);
  EXPECT_FALSE(state_of(on_air)["graphics"]["skier"]["visible"]);
  on_air.feed(Graphic::skier, Json{{"text", "Eve"}});
  EXPECT_FALSE(state_of(on_air)["graphics"]["skier"]["visible"]);
  on_air.set_mode(Graphic::skier, GraphicMode::automatic);
  const Json skier = state_of(on_air)["graphics"]["skier"];
  EXPECT_TRUE(skier["visible"]);
  EXPECT_EQ(skier["fields"]["text"], "Eve");
}

// clear_all puts every graphic into hide mode, so a score fed afterwards stays off the air until
// the operator changes that graphic's mode.
TEST(GraphicsOnAir, ClearTakesEveryGraphicOffUntilTheOperatorPutsItBack) {
  GraphicsOnAir on_air("run", "light");
  for (Graphic graphic : ALL_GRAPHICS) on_air.feed(graphic, Json{{"text", "x"}});
  on_air.clear_all();
  on_air.feed(Graphic::score, Json{{"text", "new score"}});
  const Json graphics = state_of(on_air)["graphics"];
  for (const auto& [name, graphic] : graphics.items()) EXPECT_FALSE(graphic["visible"]) << name;
  for (Graphic graphic : ALL_GRAPHICS) EXPECT_EQ(on_air.mode(graphic), GraphicMode::hide);
}

// A theme change is sent as its own message of type "theme", not as an update of a graphic, and
// the state message shows the new theme from then on.
TEST(GraphicsOnAir, AThemeChangeIsAnUpdateOfItsOwn) {
  GraphicsOnAir on_air("run", "light");
  SentNumbers sent{};
  on_air.state_message(sent);
  on_air.set_theme("dark");
  const auto messages = messages_after(on_air, sent);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["type"], "theme");
  EXPECT_EQ(messages[0]["theme"], "dark");
  EXPECT_EQ(state_of(on_air)["theme"], "dark");
}

// The text holds bytes that are not valid UTF-8; Json::parse still reads the state message that
// comes out, and the graphic stays visible.
TEST(GraphicsOnAir, TextsThatAreNotUTF8StillMakeAMessage) {
  GraphicsOnAir on_air("run", "light");
  on_air.feed(Graphic::skier, Json{{"text", std::string("J\xff\xfe") + "ane"}});
  const Json state = state_of(on_air);
  EXPECT_TRUE(state["graphics"]["skier"]["visible"]);
}

}  // namespace
}  // namespace tamsel
