// The blank-and-repeat filter: only the sentence queued last is compared, and
// the window counts from when it was queued, not from a skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "announcer/repeat_filter.h"
#include "composer_fixture.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

struct Offer {
  double at;
  const char* sentence;
  bool spoken;
};

struct FilterCase {
  const char* name;
  std::vector<Offer> offers;
};

class FilterSequences : public ::testing::TestWithParam<FilterCase> {};

// Runs the offers in order against one fresh filter, as the composer does. A skipped sentence is
// not remembered, so the window counts from the last spoken one. For example, in EverySixSeconds A
// is spoken at 100. At 106 it is skipped, since 6 s is under 10. At 112 it is spoken, because 12 s
// have passed since 100. At 118 it is skipped again.
TEST_P(FilterSequences, SpeakWhatTheWindowAllows) {
  RepeatFilter filter;
  for (const Offer& offer : GetParam().offers) {
    const bool skipped = filter.skips(offer.sentence, offer.at);
    EXPECT_EQ(!skipped, offer.spoken) << offer.sentence << " at " << offer.at;
    // Only spoken sentences are remembered. If a skipped one were remembered, the window would
    // restart, and A at 112 in EverySixSeconds would be skipped.
    if (!skipped) filter.remember_spoken(offer.sentence, offer.at);
  }
}

// The window is half-open: 9.999 s after a spoken A is skipped, and exactly 10 s later it is
// spoken. "A " differs from "A" only by a trailing blank and still counts as another sentence, so
// the text is compared exactly. An empty sentence is skipped even before anything has been spoken.
INSTANTIATE_TEST_SUITE_P(Sequences, FilterSequences, ::testing::Values(
    FilterCase{"OnlyTheLastSpokenIsCompared", {{100, "A", true}, {103, "B", true}, {106, "A", true}}},
    FilterCase{"EverySixSeconds", {{100, "A", true}, {106, "A", false}, {112, "A", true}, {118, "A", false}}},
    FilterCase{"TenSecondsOnIsSpokenAgain", {{100, "A", true}, {109.999, "A", false}, {110, "A", true}}},
    FilterCase{"AnEmptySentenceIsNeverSpoken", {{100, "", false}, {200, "", false}}},
    FilterCase{"TheFirstSentenceMatchesNothing", {{0, "A", true}, {5, "A", false}}},
    FilterCase{"AnotherSentenceIsSpokenAtOnce", {{100, "A", true}, {100, "A ", true}, {100, "A", true}}}),
    by_case_name);

// The window is printed with one decimal, and the sentence keeps its trailing blank.
TEST(SkipLine, RendersTheWindowAsTenPointZero) {
  EXPECT_EQ(skip_line("Boat Entering Course here at Pine Lake "),
            "Skipping blank or duplicate within 10.0s: Boat Entering Course here at Pine Lake ");
}

class ComposerRepeats : public ComposerTest {
 protected:
  // Sets the fake clock before processing, so the filter sees that time, and returns everything
  // the one message printed to stdout.
  std::string process_at(double seconds, const Json& message) {
    fakes_.clock.set(seconds);
    ::testing::internal::CaptureStdout();
    fakes_.composer.process_zel_message(message, "tcp");
    return ::testing::internal::GetCapturedStdout();
  }
};

// At 1004 the pass is 4 s after the one at 1000. The overlay and the last-event file are written
// again, and only the speech is skipped. The spoken repeat at 1010 is exactly 10 s later.
TEST_F(ComposerRepeats, ARepeatedPassRewritesTheSkierAndTheLastEventButIsNotSpoken) {
  const Json pass = action_message("pass_data", jane_pass());
  process_at(1000, pass);
  const std::string console = process_at(1004, pass);
  EXPECT_THAT(console, HasSubstr(": Skipping blank or duplicate within 10.0s: In the next pass, here at Pine Lake "
                                 "will be, Jane Doe in Womens 3"));
  EXPECT_EQ(fakes_.speech.spoken().size(), 1u);
  EXPECT_THAT(overlay_.calls(), ElementsAre("MessageMid/48: Announced Skier: Jane Doe at 36mph 38Off",
                                            "MessageMid/48: Announced Skier: Jane Doe at 36mph 38Off"));
  EXPECT_THAT(fakes_.last_event.lines(), ElementsAre("pass_data", "pass_data"));
  // The skip left the time of the last spoken sentence at 1000.
  EXPECT_EQ(fakes_.composer.prior_msg_time(), 1000);
  process_at(1010, pass);
  EXPECT_EQ(fakes_.speech.spoken().size(), 2u);
  EXPECT_EQ(fakes_.composer.prior_msg_time(), 1010);
}

// The score comes again 5 s later. Only MessageTop is rewritten; the board and running-order
// overlays and the console board are not repeated.
TEST_F(ComposerRepeats, ARepeatedScoreRewritesOnlyThePostedScore) {
  process_at(1000, action_message("pass_data", jane_pass()));
  const Json score = action_message("scoring_score", jane_score("Slalom", "3.00 @ 58 / 11.25"));
  process_at(1020, score);
  const auto calls_after_first = overlay_.calls();
  const std::string console = process_at(1025, score);
  auto expected = calls_after_first;
  expected.push_back("MessageTop/36: Posted Score: Jane Doe 3.00 @ 58 / 11.25 (for a total score of: 105.0) which "
                     "is 1st place");
  EXPECT_THAT(overlay_.calls(), ElementsAreArray(expected));
  EXPECT_THAT(console, Not(HasSubstr("Leaderboard (W3)")));
  // Two sentences: the pass and the first score.
  EXPECT_EQ(fakes_.speech.spoken().size(), 2u);
  EXPECT_EQ(fakes_.composer.prior_msg(), fakes_.speech.spoken().back());
}

// The two messages have different targets and come 1 s apart, yet the second is skipped, so the
// site takes no part in the comparison.
TEST_F(ComposerRepeats, TheSameSentenceFromAnotherSiteIsARepeat) {
  process_at(1000, action_message("boatpath_position", boat_position(), "KolbreckANN"));
  process_at(1001, action_message("boatpath_position", boat_position(), "DravenmereANN"));
  EXPECT_THAT(fakes_.speech.spoken(), ElementsAre("Boat Entering Course here at Pine Lake "));
}

}  // namespace
}  // namespace tamsel::testing
