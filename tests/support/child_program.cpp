/*
 * Starts a test's child process with a changed copy of this process's environment and with its
 * stdout and stderr in a file, then tracks it until it ends. On both Windows and POSIX the
 * environment is built the same way: the current entries minus any entry named by a change, plus
 * each change that has a value. The child is then spawned with CreateProcessW or posix_spawn, and
 * its PID is kept, along with the process handle on Windows. running() polls reap() without
 * waiting and caches the exit status. send_signal and the destructor check that status, so a child
 * already reaped is never signalled or killed again.
 */
#include "support/child_program.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace tamsel::testing {

namespace {

#ifdef _WIN32
std::wstring wide_of(const std::string& utf8) {
  // The first call only measures the wide length; the second converts into a string of that size,
  // and empty or invalid input gives an empty string.
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

bool changed_by(const std::wstring& entry, const std::vector<EnvironmentChange>& changes) {
  for (const auto& [name, value] : changes) {
    const std::wstring prefix = wide_of(name) + L"=";
    // Compares case-insensitively, as Windows does for variable names, over at most the prefix
    // length, so "Path=C:\x" matches a change to PATH; an entry shorter than "NAME=" has a
    // different length and never matches.
    if (CompareStringOrdinal(entry.c_str(), static_cast<int>(std::min(entry.size(), prefix.size())), prefix.c_str(),
                             static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

// This process's environment with `changes` applied, as the block that
// CreateProcessW takes: entries ended by a zero, the block by another.
std::wstring child_environment(const std::vector<EnvironmentChange>& changes) {
  std::wstring block;
  wchar_t* own = GetEnvironmentStringsW();
  // The block is zero-terminated entries ended by an empty one, so the walk stops at the first
  // empty entry.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
    if (!changed_by(entry, changes)) block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : changes) {
    // A change without a value was already filtered out above, so it just removes the variable.
    if (value) block.append(wide_of(name + "=" + *value)).push_back(L'\0');
  }
  // The block's own final zero; the terminator that std::wstring keeps is not counted in the
  // block.
  block.push_back(L'\0');
  return block;
}

// One argument as the C runtime of the child reads it back.
std::wstring quoted_argument(const std::wstring& argument) {
  // A non-empty argument without space, tab or quote passes as is; an empty one becomes "".
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}
#else
bool changed_by(const std::string& entry, const std::vector<EnvironmentChange>& changes) {
  for (const auto& [name, value] : changes) {
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return true;
  }
  return false;
}

// This process's environment with `changes` applied.
std::vector<std::string> child_environment(const std::vector<EnvironmentChange>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!changed_by(*entry, changes)) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) entries.push_back(name + "=" + *value);
  }
  return entries;
}

// The pointers point into `texts`, which must stay alive and unresized until the spawn; the
// trailing null ends argv or envp.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

#endif

}  // namespace

#ifdef _WIN32
ChildProgram::ChildProgram(const std::string& program, const std::vector<EnvironmentChange>& changes,
                           const std::string& console_file, const std::vector<std::string>& arguments) {
  std::wstring command_line = quoted_argument(wide_of(program));
  for (const std::string& argument : arguments) command_line += L" " + quoted_argument(wide_of(argument));
  std::wstring environment = child_environment(changes);
  // The console handle must be inheritable, or the child could not write through the handles given
  // below.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE console = CreateFileW(wide_of(console_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without a console file no process starts, and spawned() stays false.
  if (console == INVALID_HANDLE_VALUE) return;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = console;
  startup.hStdError = console;
  PROCESS_INFORMATION started{};
  // CREATE_NEW_PROCESS_GROUP makes the group ID equal to the child's PID, which send_signal
  // targets; the environment block is wide, hence CREATE_UNICODE_ENVIRONMENT.
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, environment.data(), nullptr, &startup,
                     &started) != 0) {
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<pid_t>(started.dwProcessId);
  }
  // Only this process's copy of the handle is closed; the child keeps its inherited one.
  CloseHandle(console);
}

ChildProgram::~ChildProgram() {
  if (process_ == nullptr) return;
  if (running()) {
    TerminateProcess(process_, 1);
    // Waits until the child has ended, so the handle closed next belongs to a finished process.
    reap(true);
  }
  CloseHandle(process_);
}

void ChildProgram::send_signal(int) const {
  // The signal number is ignored: every stop is a Ctrl+Break sent to the child's own group.
  if (pid_ > 0 && !exit_status_) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, static_cast<DWORD>(pid_));
}

void ChildProgram::reap(bool wait) {
  // A zero timeout only polls; a child still running leaves exit_status_ empty.
  if (WaitForSingleObject(process_, wait ? INFINITE : 0) != WAIT_OBJECT_0) return;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  exit_status_ = static_cast<int>(code);
}
#else
ChildProgram::ChildProgram(const std::string& program, const std::vector<EnvironmentChange>& changes,
                           const std::string& console_file, const std::vector<std::string>& arguments) {
  std::vector<std::string> command_line = {program};
  command_line.insert(command_line.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = child_environment(changes);
  std::vector<char*> argv = pointers_to(command_line);
  std::vector<char*> envp = pointers_to(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These actions run in the child in order: the console file, truncated, becomes stdout, and then
  // stdout is copied onto stderr.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so `program` must be a path; on failure pid_ stays 0.
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProgram::~ChildProgram() {
  if (running()) {
    kill(pid_, SIGKILL);
    // Waiting after SIGKILL reaps the child so that no zombie is left behind.
    reap(true);
  }
}

void ChildProgram::send_signal(int signal_number) const {
  // Once the exit status is known the child has been reaped and its PID may belong to another
  // process, so nothing is sent.
  if (pid_ > 0 && !exit_status_) kill(pid_, signal_number);
}

void ChildProgram::reap(bool wait) {
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, and that leaves the status unset.
  if (waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

bool ChildProgram::running() {
  if (pid_ <= 0) return false;
  // Polls only until a status is cached; after that nothing waits again.
  if (!exit_status_) reap(false);
  return !exit_status_;
}

std::optional<int> ChildProgram::exit_status_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Polls every 5 ms. Even with a zero limit it checks once, and it returns nothing if the child
  // is still running at the deadline.
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return exit_status_;
}

}  // namespace tamsel::testing
