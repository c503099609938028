#pragma once
// The one Qt application of a test program, made before any widget or timer.
#include <QApplication>

namespace tamsel::testing {

inline QApplication& test_application() {
  static int argc = 1;
  static char name[] = "tamsel_test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: Qt's own statics may be gone by the time a static application would end.
  static auto* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace tamsel::testing
