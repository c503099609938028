#include "core/platform_thread_name.h"

#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tamsel {

namespace {

// The platform cuts names short, so the full name is kept here for log lines.
thread_local std::string full_thread_name;

// Static initialisation runs on the program's main thread.
const std::thread::id main_thread_id = std::this_thread::get_id();

}  // namespace

void set_current_thread_name(const char* name) {
  full_thread_name = name;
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

std::string current_thread_name() {
  if (!full_thread_name.empty()) return full_thread_name;
  return std::this_thread::get_id() == main_thread_id ? "MainThread" : "unnamed thread";
}

}  // namespace tamsel
