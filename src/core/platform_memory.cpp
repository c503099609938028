/*
 * Asks glibc's allocator to release freed heap memory; other builds do nothing.
 */
#include "core/platform_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tamsel {

void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tamsel
