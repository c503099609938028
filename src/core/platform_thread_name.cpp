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

#ifdef _WIN32
// SetThreadDescription came with Windows 10 version 1607 and is missing from
// older systems and from some Wine versions: it is looked up when first used.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction set_thread_description() {
  static const SetThreadDescriptionFunction function = [] {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(found));
  }();
  return function;
}
#endif

}  // namespace

void set_current_thread_name(const char* name) {
  full_thread_name = name;
#ifdef _WIN32
  if (const SetThreadDescriptionFunction describe = set_thread_description()) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (size <= 0) return;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), size) == size) describe(GetCurrentThread(), wide.c_str());
  }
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
