#pragma once
// The interrupt and terminate signals, for the stand-alone relay and for the
// announcer's window: the handler only records the request; whoever polls
// stop_signal_received() acts on it (the relay's listener, the window's timer).

namespace tamsel {

// Handles SIGINT and SIGTERM from now on.
void install_stop_signal_handlers();

// True once either signal has arrived.
bool stop_signal_received();

}  // namespace tamsel
