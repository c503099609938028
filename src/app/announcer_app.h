#pragma once

namespace tamsel {

// Starts the announcer in the working directory and runs its window until it
// is closed; then ends the process at once.
[[noreturn]] void run_announcer(int argc, char** argv);

}  // namespace tamsel
