#pragma once
#include <string>

namespace tamsel {

// Names the calling thread for debuggers and process lists (cut to the platform's limit).
void set_current_thread_name(const char* name);

// The calling thread's name in full as last set by set_current_thread_name;
// "MainThread" for the program's main thread and "unnamed thread" for any
// other thread that was never named.
std::string current_thread_name();

}  // namespace tamsel
