// Announcement file names and the rotation of the previous file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "output/speech/speech_files.h"
#include "support/temp_work_dir.h"

namespace tamsel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Each of 50 names must match the prefix, then 32 hex digits whose 13th is the version digit 4 and
// whose 17th is one of 8, 9, a or b (the version 4 UUID variant), then ".mp3"; the set then proves
// that no name repeats.
TEST(AnnouncementPath, IsTheFixedPrefixAFreshVersion4UuidAndMp3) {
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const std::filesystem::path path = new_announcement_path(directory);
    // Windows names its temporary folder with a separator at the end.
    EXPECT_EQ(path, directory / path.filename());
    const std::string name = path.filename().string();
    ASSERT_TRUE(std::regex_match(name, std::regex("tamsel_announcement_[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}\\.mp3")))
        << name;
    names.insert(name);
  }
  // Fifty distinct entries in the set means fifty calls gave fifty different names.
  EXPECT_EQ(names.size(), 50u);
}

class PreviousFileTest : public ::testing::Test {
 protected:
  // Writes a real file, named and filled with `name`, so that a later rotation has something to
  // delete.
  std::filesystem::path announcement(const std::string& name) {
    const std::filesystem::path path = dir_.path() / name;
    write_file(path, name);
    return path;
  }

  TempWorkDir dir_;
  std::vector<std::string> lines_;
  // Every line the rotation reports lands in lines_, so each test can check that nothing, or
  // exactly one failure, was logged.
  PreviousFile previous_{[this](const std::string& line) { lines_.push_back(line); }};
};

// A single rotation only remembers its path; the second rotation deletes the first file and keeps
// the second.
TEST_F(PreviousFileTest, TheFirstRotationDeletesNothingAndEachLaterOneDeletesThePreviousFile) {
  const auto first = announcement("first.mp3");
  previous_.rotate(first);
  EXPECT_TRUE(std::filesystem::exists(first));
  const auto second = announcement("second.mp3");
  previous_.rotate(second);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_THAT(lines_, IsEmpty());
}

// Removing the remembered file by hand before the next rotation must not produce a failure line.
TEST_F(PreviousFileTest, APreviousFileAlreadyGoneIsNoFailure) {
  const auto first = announcement("first.mp3");
  previous_.rotate(first);
  std::filesystem::remove(first);
  previous_.rotate(announcement("second.mp3"));
  EXPECT_THAT(lines_, IsEmpty());
}

// The remembered path is a folder with a file in it, so deleting it fails once and logs once. The
// third rotation still deletes "next.mp3", which shows that the new path replaced the stuck one
// even though its deletion failed.
TEST_F(PreviousFileTest, AFailedDeletionIsLoggedAndTheNewPathTakesItsPlace) {
  // A folder with something in it cannot be removed like a file.
  const std::filesystem::path stuck = dir_.path() / "stuck.mp3";
  std::filesystem::create_directory(stuck);
  write_file(stuck / "inside", "x");
  previous_.rotate(stuck);
  const auto next = announcement("next.mp3");
  previous_.rotate(next);
  ASSERT_THAT(lines_, ElementsAre(StartsWith("Failed to delete previous file: ")));
  EXPECT_TRUE(std::filesystem::exists(stuck));
  previous_.rotate(announcement("last.mp3"));
  EXPECT_FALSE(std::filesystem::exists(next));
  EXPECT_EQ(lines_.size(), 1u);
}

// Eight threads of 25 rotations create and hand over 200 files. If a path were lost between two
// concurrent rotations, its file would never be deleted and more than one entry would remain.
TEST_F(PreviousFileTest, ConcurrentRotationsLoseNoPathAndLeaveOneFile) {
  constexpr int THREADS = 8;
  constexpr int EACH = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < EACH; ++i) previous_.rotate(announcement(std::to_string(t) + "_" + std::to_string(i)));
    });
  for (auto& thread : threads) thread.join();
  // Counts every entry in the folder, not only announcement files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator()), 1);
  EXPECT_THAT(lines_, IsEmpty());
}

}  // namespace
}  // namespace tamsel::testing
