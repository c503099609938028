#include "core/platform_core_dumps.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace tamsel {
namespace {

#ifdef __linux__
TEST(CoreDumps, AreSwitchedOffAndOnForTheWholeProcess) {
  std::string error;
  ASSERT_TRUE(allow_core_dumps(false, error)) << error;
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  // On again: the sanitizers' leak check at exit needs a dumpable process.
  ASSERT_TRUE(allow_core_dumps(true, error)) << error;
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}
#else
// Crash reports are the system's business on Windows: the setting is taken
// and changes nothing.
TEST(CoreDumps, AreLeftToTheSystemOnWindows) {
  std::string error;
  EXPECT_TRUE(allow_core_dumps(false, error));
  EXPECT_TRUE(allow_core_dumps(true, error));
  EXPECT_EQ(error, "");
}
#endif

}  // namespace
}  // namespace tamsel
