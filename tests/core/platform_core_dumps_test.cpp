#include "core/platform_core_dumps.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>

namespace tamsel {
namespace {

TEST(CoreDumps, AreSwitchedOffAndOnForTheWholeProcess) {
  std::string error;
  ASSERT_TRUE(allow_core_dumps(false, error)) << error;
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  // On again: the sanitizers' leak check at exit needs a dumpable process.
  ASSERT_TRUE(allow_core_dumps(true, error)) << error;
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}

}  // namespace
}  // namespace tamsel
