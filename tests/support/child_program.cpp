#include "support/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

extern char** environ;

namespace tamsel::testing {

namespace {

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

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProgram::ChildProgram(const std::string& program, const std::vector<EnvironmentChange>& changes,
                           const std::string& console_file, const std::vector<std::string>& arguments) {
  std::vector<std::string> command_line = {program};
  command_line.insert(command_line.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = child_environment(changes);
  std::vector<char*> argv = pointers_to(command_line);
  std::vector<char*> envp = pointers_to(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProgram::~ChildProgram() {
  if (running()) {
    kill(pid_, SIGKILL);
    reap(true);
  }
}

void ChildProgram::send_signal(int signal_number) const {
  if (pid_ > 0 && !exit_status_) kill(pid_, signal_number);
}

void ChildProgram::reap(bool wait) {
  int status = 0;
  if (waitpid(pid_, &status, wait ? 0 : WNOHANG) != pid_) return;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ChildProgram::running() {
  if (pid_ <= 0) return false;
  if (!exit_status_) reap(false);
  return !exit_status_;
}

std::optional<int> ChildProgram::exit_status_within(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return exit_status_;
}

}  // namespace tamsel::testing
