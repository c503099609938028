#include "app/replay_timer.h"

#include <QTimer>

namespace tamsel {

Replay::OneShotTimer one_shot_timer(QObject& context) {
  return [&context](long long milliseconds, std::function<void()> callback) {
    // The replay caps the milliseconds at what an int holds.
    QTimer::singleShot(static_cast<int>(milliseconds), &context, std::move(callback));
  };
}

}  // namespace tamsel
