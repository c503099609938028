#pragma once
// The interrupt and terminate signals of the relay's stand-alone mode: the
// handler only records the request; the listener acts on it.

namespace tamsel {

// Handles SIGINT and SIGTERM from now on.
void install_stop_signal_handlers();

// True once either signal has arrived.
bool stop_signal_received();

}  // namespace tamsel
