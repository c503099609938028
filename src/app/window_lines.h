#pragma once
#include <mutex>
#include <string>

#include "announcer/announcer_ports.h"

namespace tamsel {

class ControlWindow;

// The window's two lines, reachable before the window exists: until it is
// attached, updates are kept and the last of each line is shown on attaching.
class WindowLines final : public LastEventLine {
 public:
  void attach(ControlWindow& window);
  void set_status(const std::string& text);
  void set_last_event(const std::string& text) override;

 private:
  std::mutex mutex_;
  ControlWindow* window_ = nullptr;
  std::string pending_status_;
  std::string pending_last_event_;
};

}  // namespace tamsel
