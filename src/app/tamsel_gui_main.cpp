#include <cstdlib>

#include "app/announcer_app.h"
#include "core/console.h"
#include "core/platform_console.h"

namespace {

// Without a display the window cannot open; the announcer then runs on Qt's
// offscreen platform so the relay, speech and overlays still work.
void use_offscreen_without_display() {
#if defined(__linux__)
  const bool has_display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
  if (!has_display && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tamsel::console_line("No display found: the announcer runs without a visible window (Qt offscreen platform).");
  }
#endif
}

}  // namespace

int main(int argc, char** argv) {
  tamsel::prepare_console_output();
  use_offscreen_without_display();
  tamsel::run_announcer(argc, argv);
}
