#include "core/platform_thread_name.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tamsel {

void set_current_thread_name(const char* name) {
#ifdef _WIN32
  const std::string narrow(name);
  const std::wstring wide(narrow.begin(), narrow.end());
  SetThreadDescription(GetCurrentThread(), wide.c_str());
#else
  // Linux keeps 15 characters and the terminating zero.
  const std::string cut = std::string(name).substr(0, 15);
  pthread_setname_np(pthread_self(), cut.c_str());
#endif
}

}  // namespace tamsel
