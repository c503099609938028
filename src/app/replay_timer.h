#pragma once
// The replay's one-shot timer on the window's event loop.
#include <QObject>

#include "app/replay.h"

namespace tamsel {

// Runs each callback on the thread of `context` (the window thread) after
// its milliseconds; a callback is dropped when `context` is destroyed first.
Replay::OneShotTimer one_shot_timer(QObject& context);

}  // namespace tamsel
