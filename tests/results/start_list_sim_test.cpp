// The stand-alone start-list program, run on the shipped sample.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "results_fixture.h"

namespace tamsel {
namespace {

struct Ran {
  std::string out;  // what it printed, as its bytes
  int status;       // the shell's exit status
};

// What `command` prints when it runs in `folder`, and how it ended.
Ran run(const std::filesystem::path& folder, const std::string& command) {
  Ran ran{"", -1};
#ifdef _WIN32
  // The command shell of Windows: cd /d also changes the drive.
  std::FILE* pipe = popen(("cd /d \"" + folder.string() + "\" && " + command).c_str(), "rb");
#else
  std::FILE* pipe = popen(("cd '" + folder.string() + "' && " + command).c_str(), "r");
#endif
  if (pipe == nullptr) return ran;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, got);
  ran.status = pclose(pipe);
  return ran;
}

class StartListSim : public testing::ResultsTest {};

TEST_F(StartListSim, PrintsEachDivisionsRunningOrder) {
  std::filesystem::copy_file(testing::source_dir() / "data" / "start_list_test_messages.txt",
                             in_folder("start_list_test_messages.txt"));
  const Ran ran = run(context_.folder(), START_LIST_SIM);
  EXPECT_EQ(ran.status, 0);
  // The console ends its lines as the platform does; the names' CR LF come from the file.
  EXPECT_EQ(ran.out,
            testing::with_platform_line_ends(
            "Starting simulation...\n"
            "START LIST 1: OM\n"
            "START LIST 2: W3\n"
            "START LIST 3: B2\n"
            "Loaded 3 start lists\n"
            "\nOM\n"
            "1. Lefèvre, Mathis\r\n2. Brennan, Cole\r\n3. Östlund, Viktor\r\n4. Okafor, Daniel\r\n"
            "5. García Márquez, Tomás\r\n6. Walsh, Ryan\n"
            "\nW3\n"
            "1. Doe, Jane\r\n2. Nakamura, Emi\r\n3. Šimková, Petra\r\n4. O'Connor, Siobhán\r\n5. Reyes, Lucía\n"
            "\nB2\n"
            "1. Haugen, Søren\r\n2. Miller, Tyler\r\n3. Dubois, Théo\r\n4. Kowalczyk, Jakub\n"));
  EXPECT_EQ(files(), std::set<std::string>{"start_list_test_messages.txt"});  // nothing cached
}

TEST_F(StartListSim, WithoutTheTestFileSaysWhyAndFails) {
  const Ran ran = run(context_.folder(), START_LIST_SIM);
  EXPECT_NE(ran.status, 0);
  EXPECT_EQ(ran.out.rfind(testing::with_platform_line_ends(
                              "Starting simulation...\nStart list simulation failed: cannot open start_list_test_messages.txt\n"),
                          0),
            0u)
      << ran.out;
}

}  // namespace
}  // namespace tamsel
