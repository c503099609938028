#pragma once
// The allocator's hold on freed memory.

namespace tamsel {

// Hands memory that the program has freed back to the system where the
// allocator would keep it for later (glibc keeps freed small blocks resident);
// a no-op where the allocator returns it by itself.
void return_freed_memory();

}  // namespace tamsel
