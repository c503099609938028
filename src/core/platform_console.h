#pragma once
// The console that the program's console lines go to.

namespace tamsel {

// Makes the console ready for the program's UTF-8 console lines. On Windows a
// window program started from a console has no output of its own: it takes
// the console it was started from (unless its output goes to a file or a
// pipe already), and the console is switched to UTF-8. Elsewhere a no-op.
void prepare_console_output();

}  // namespace tamsel
