// The sound devices an out123 module lists, and the modules that cannot list
// any or do not load, which leave the operator to type the device's name.
#include "output/speech/audio_devices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tamsel {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(AudioDevices, AModuleThatCannotListSaysToTypeTheName) {
  EXPECT_THAT([] { list_audio_devices("wav"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("Output module wav: ")));
  EXPECT_THAT([] { list_audio_devices("no_such_module"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("Output module no_such_module: ")));
}

}  // namespace
}  // namespace tamsel
