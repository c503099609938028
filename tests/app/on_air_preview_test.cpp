/*
 * Tests OnAirPreview, the panel that shows each OBS text input's last sent text beside a state:
 * "nothing sent", "confirmed", "not confirmed", or "wrong kind: …" once an input check reports
 * another kind. Each test drives it through show_sent and show_input_kinds and reads it back
 * through text_of and state_of. Oversized texts and kinds are cut. Calls from other threads are
 * checked to take effect only after the event loop runs. The colour input is kept out of the
 * panel.
 */
#include "app/on_air_preview.h"

#include <QTest>

#include <gtest/gtest.h>

#include <thread>

#include "core/obs_input_names.h"
#include "core/text.h"
#include "support/event_wait.h"
#include "test_application.h"

namespace tamsel {
namespace {

using testing::EVENT_WAIT_LIMIT_MS;
class OnAirPreviewTest : public ::testing::Test {
 protected:
  // Declared before preview_, so the QApplication exists before the preview's widgets are built.
  QApplication& app_ = testing::test_application();
  OnAirPreview preview_;
};

// An empty text still counts as sent: it replaces the earlier text, and its confirmed flag sets
// the state.
TEST_F(OnAirPreviewTest, ShowsTheFiveTextInputsAsLastSentAndWhetherObsConfirmedThem) {
  for (const char* input : {TEXT_SOURCE_EVENT, TEXT_SOURCE_MID, TEXT_SOURCE_BOT, TEXT_SOURCE_BOARD, TEXT_SOURCE_ORDER}) {
    EXPECT_EQ(preview_.text_of(input), "") << input;
    EXPECT_EQ(preview_.state_of(input), "nothing sent") << input;
  }
  preview_.show_sent(TEXT_SOURCE_MID, "Announced Skier: Jane Doe at 34 mph 15 off", true);
  preview_.show_sent(TEXT_SOURCE_BOARD, "Slalom Open Women\n1. Jane Doe  3.00 @ 58 / 11.25\n", false);
  preview_.show_sent(TEXT_SOURCE_MID, "", true);
  EXPECT_EQ(preview_.text_of(TEXT_SOURCE_MID), "");
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_MID), "confirmed");
  EXPECT_EQ(preview_.text_of(TEXT_SOURCE_BOARD).toStdString(), "Slalom Open Women\n1. Jane Doe  3.00 @ 58 / 11.25\n");
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOARD), "not confirmed");
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_EVENT), "nothing sent");
}

TEST_F(OnAirPreviewTest, AGiantTextIsShownCutWithAMarker) {
  // Ten million characters: the shown text keeps the first MAX_PANEL_CHARACTERS and appends " … [N
  // more characters]", where N is giant.size() minus MAX_PANEL_CHARACTERS.
  const std::string giant(10'000'000, 'n');
  preview_.show_sent(TEXT_SOURCE_MID, giant, true);
  EXPECT_EQ(preview_.text_of(TEXT_SOURCE_MID).toStdString(),
            std::string(MAX_PANEL_CHARACTERS, 'n') + " \u2026 [" + std::to_string(giant.size() - MAX_PANEL_CHARACTERS) +
                " more characters]");
  // A later short text replaces the cut one whole, with no marker left over.
  preview_.show_sent(TEXT_SOURCE_MID, "next", true);
  EXPECT_EQ(preview_.text_of(TEXT_SOURCE_MID), "next");
}

// Builds a check result for one input with the given finding and kind; the second field is true in
// every check built here.
OverlayInputCheck found_as(const char* input, InputFinding finding, const std::string& kind) {
  return OverlayInputCheck{input, true, finding, kind};
}

// An image source named MessageMid takes the text, and OBS confirms it, but nothing shows.
TEST_F(OnAirPreviewTest, AnInputOfTheWrongKindIsMarkedWhateverObsAnswered) {
  preview_.show_sent(TEXT_SOURCE_MID, "Announced Skier: Jane Doe", true);
  preview_.show_input_kinds({found_as(TEXT_SOURCE_MID, InputFinding::other_kind, "image_source"),
                             found_as(TEXT_SOURCE_BOT, InputFinding::present, "text_ft2_source_v2")});
  // A wrong kind overrides OBS's confirmation. A present finding for an input with nothing sent
  // leaves it at "nothing sent".
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_MID), "wrong kind: image_source");
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOT), "nothing sent");
  preview_.show_sent(TEXT_SOURCE_MID, "Announced Skier: Ann Roe", true);
  // The wrong-kind mark survives a later confirmed send, until a new check finds the input
  // present.
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_MID), "wrong kind: image_source");
  preview_.show_sent(TEXT_SOURCE_BOT, "Posted Score", true);
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOT), "confirmed");

  // Mended in OBS and checked again: its answers show as before.
  preview_.show_input_kinds({found_as(TEXT_SOURCE_MID, InputFinding::present, "text_ft2_source_v2")});
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_MID), "confirmed");
}

TEST_F(OnAirPreviewTest, AKindFromAnotherThreadArrivesAndAGiantOneIsCut) {
  // The thread is joined before the wait, so the state can only appear once qWaitFor runs the
  // event loop. The ten-million-character kind must come out under 100 characters.
  std::thread check([this] {
    preview_.show_input_kinds({found_as(TEXT_SOURCE_BOARD, InputFinding::other_kind, std::string(10'000'000, 'k'))});
  });
  check.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview_.state_of(TEXT_SOURCE_BOARD).startsWith("wrong kind: kkk"); },
                              EVENT_WAIT_LIMIT_MS));
  EXPECT_LT(preview_.state_of(TEXT_SOURCE_BOARD).size(), 100);
}

// TEXT_SOURCE_BOARD_COLOR is not one of the panels, so sending to it leaves both its text and its
// state empty.
TEST_F(OnAirPreviewTest, LeavesOutTheColourPanel) {
  preview_.show_sent(TEXT_SOURCE_BOARD_COLOR, "150 x 90", true);
  EXPECT_EQ(preview_.text_of(TEXT_SOURCE_BOARD_COLOR), "");
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOARD_COLOR), "");
}

TEST_F(OnAirPreviewTest, UpdatesFromTheObsWritersThreadArriveInOrderWithoutWaiting) {
  // Fifty sends from another thread, with even numbers confirmed. Right after join the state is
  // still "nothing sent", so show_sent does not change the panel at once. Once events run, the
  // last send, "score 50", shows as confirmed because 50 is even.
  std::thread writer([this] {
    for (int i = 1; i <= 50; ++i) preview_.show_sent(TEXT_SOURCE_BOT, "score " + std::to_string(i), i % 2 == 0);
  });
  writer.join();
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOT), "nothing sent");
  EXPECT_TRUE(QTest::qWaitFor([this] { return preview_.text_of(TEXT_SOURCE_BOT) == "score 50"; }, EVENT_WAIT_LIMIT_MS));
  EXPECT_EQ(preview_.state_of(TEXT_SOURCE_BOT), "confirmed");
}

}  // namespace
}  // namespace tamsel
