#pragma once

namespace tamsel {

// Names the calling thread for debuggers and process lists (cut to the platform's limit).
void set_current_thread_name(const char* name);

}  // namespace tamsel
