/*
 * Runs the Node Socket.IO test script as a child process with pipes on its standard input and
 * output, and turns its output into a list of reported lines. The constructor spawns node and
 * starts a reader thread that appends each complete line to lines_ under mutex_ and wakes
 * reported_. It then waits for a "listening " line to learn the port. command writes one JSON line
 * to the child and waits for one more "done <cmd>" line than it saw before sending, while wait_for
 * and count scan the same lines by prefix; stop closes the child's input, ends and reaps the
 * child, then joins the reader.
 */
#include "peers/socketio_node_server.h"

#include "support/event_wait.h"

#include <csignal>
#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child gets this process's environment, including the PATH through
// which "node" is found.
extern char** environ;

namespace tamsel::testing {

namespace {

using namespace std::chrono_literals;

// rfind from position 0 can only match at the start, so this tests the prefix without searching
// the rest of the line.
bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

}  // namespace

SocketIoNodeServer::SocketIoNodeServer(const std::filesystem::path& peers, const std::filesystem::path& cert_file,
                                       const std::filesystem::path& key_file, NodeHeartbeat heartbeat) {
  if (!std::filesystem::exists(peers / "node_modules" / "socket.io")) {
    throw std::runtime_error("the Socket.IO test server is not installed: run `npm ci` in " + peers.string() +
                             " (scripts/test.sh does)");
  }
  // A server that died must fail the test, not kill it through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  int to_server[2];
  int from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_server[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_server[1], STDOUT_FILENO);
  // Closing the parent's write end inside the child means the child sees end of input once the
  // parent closes input_.
  posix_spawn_file_actions_addclose(&actions, to_server[1]);
  posix_spawn_file_actions_addclose(&actions, from_server[0]);
  const std::string script = (peers / "socketio_server.mjs").string();
  std::vector<std::string> args{"node", script, cert_file.string(), key_file.string(),
                                std::to_string(heartbeat.ping_interval_ms), std::to_string(heartbeat.ping_timeout_ms)};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends: had it kept from_server[1], the reader's read would never
  // return 0 after the child exits.
  close(to_server[0]);
  close(from_server[1]);
  input_ = to_server[1];
  // The reader starts even when spawning failed, so stop() can always join it; with no process
  // holding the write end, its first read returns 0 at once.
  reader_ = std::thread(&SocketIoNodeServer::read_reports, this, from_server[0]);
  // Clearing pid_ keeps stop() from signalling or waiting for a process that was never started.
  if (spawned != 0) pid_ = -1;
  // wait_for gives false when no "listening " line comes within EVENT_WAIT_LIMIT, and the
  // half-built object is torn down before the throw.
  if (spawned != 0 || !wait_for("listening ")) {
    stop();
    throw std::runtime_error(spawned != 0 ? "cannot start node: is Node.js on the PATH?"
                                          : "the Socket.IO test server did not start");
  }
  const std::lock_guard lock(mutex_);
  for (const auto& line : lines_) {
    // substr(10) skips the ten characters of "listening ", so "listening 43121" gives port 43121;
    // if several such lines were reported, the last one wins.
    if (starts_with(line, "listening ")) port_ = static_cast<unsigned short>(std::stoi(line.substr(10)));
  }
}

SocketIoNodeServer::~SocketIoNodeServer() { stop(); }

void SocketIoNodeServer::stop() {
  // Closing the child's input first tells the script that no more commands come.
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaping the child here leaves no zombie; only then is the reader joined, whose read ends
    // once the child's output closes.
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
  if (reader_.joinable()) reader_.join();
}

void SocketIoNodeServer::command(const Json& command) {
  const std::string name = command.at("cmd").get<std::string>();
  // Earlier commands of the same name already left "done" lines: after two "emit" commands
  // done_before is 2, so the wait needs a third.
  const std::size_t done_before = count("done " + name);
  const std::string line = command.dump() + "\n";
  // With SIGPIPE ignored, writing to a server that has died fails here and throws instead of
  // ending the test process.
  if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    throw std::runtime_error("cannot send a command to the Socket.IO test server");
  }
  if (!wait_for("done " + name, done_before + 1)) throw std::runtime_error("the test server did not carry out " + name);
}

bool SocketIoNodeServer::wait_for(const std::string& prefix, std::size_t count) {
  std::unique_lock lock(mutex_);
  // The predicate is checked under mutex_ each time the reader notifies, so no line added between
  // checks is missed.
  return reported_.wait_for(lock, EVENT_WAIT_LIMIT, [&] { return count_locked(prefix) >= count; });
}

std::size_t SocketIoNodeServer::count(const std::string& prefix) const {
  const std::lock_guard lock(mutex_);
  return count_locked(prefix);
}

// The caller must hold mutex_; count and wait_for both do.
std::size_t SocketIoNodeServer::count_locked(const std::string& prefix) const {
  std::size_t seen = 0;
  for (const auto& line : lines_) seen += starts_with(line, prefix) ? 1 : 0;
  return seen;
}

void SocketIoNodeServer::read_reports(int fd) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // 0 means the child's output has closed and a negative value is an error; either ends the
    // thread.
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    // A chunk may hold several lines or only part of one; text after the last '\n' waits in
    // pending for the next read.
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      {
        const std::lock_guard lock(mutex_);
        lines_.push_back(pending.substr(0, end));
      }
      // Waiters are woken after the lock is released, once per line.
      reported_.notify_all();
      pending.erase(0, end + 1);
    }
  }
  close(fd);
}

}  // namespace tamsel::testing
