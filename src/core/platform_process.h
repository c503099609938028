#pragma once
// Process identities, for files named after the process that writes them.

namespace tamsel {

// The calling process's ID.
unsigned long current_process_id();

// Whether a process with ID `pid` runs now (also when it belongs to another user).
bool process_is_running(unsigned long pid);

}  // namespace tamsel
