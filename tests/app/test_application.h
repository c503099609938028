#pragma once
// The one Qt application of a test program, made before any widget or timer.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "support/event_wait.h"

namespace tamsel::testing {

inline QApplication& test_application() {
  static int argc = 1;
  static char name[] = "tamsel_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own statics may be gone by the time a static application would end.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Makes the shown `window` the one that takes the keys, as a click on it
// would; false when it never becomes active. Qt's offscreen platform
// activates a window when it is asked to on Linux, not on Windows, where the
// application is told which window is active instead.
inline bool make_active(QWidget& window) {
  window.activateWindow();
  if (QTest::qWaitForWindowActive(&window, 1000)) return true;
  QApplication::setActiveWindow(&window);
  return QTest::qWaitFor([&window] { return window.isActiveWindow(); }, EVENT_WAIT_LIMIT_MS);
}

}  // namespace tamsel::testing
